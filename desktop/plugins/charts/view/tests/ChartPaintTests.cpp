// What the chart view paints itself, read back from its pictures and its layout: bars in their
// shapes, colours and offsets, marks, the legend's own text and alignment, the categories' labels
// (whole, several lines, alternating, turned), stairs, lines in their points' colours, pies
// circled or not, the 3D look, axes over the series, pages and a fast line that waits. Each group
// writes its gallery picture (chart-*.png, into docs/screenshots/ with QUORVANE_WRITE_GALLERY=1) in both styles.
#include "desktop/plugins/charts/view/ChartView.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QAbstractAxis>
#include <QBarSeries>
#include <QChart>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using QuorvaneCharts::TChartView;

// Wraps a UTF-8 literal as a text variant, so that a call's argument list stays readable. Colours,
// styles and alignments go through here too: the calls take them by name.
TVariant Text(const char* AText) {
    return TVariant::FromOleStr(QString::fromUtf8(AText));
}
TVariant Int(int32_t AValue) {
    return TVariant(AValue);
}

// A chart of the library inside a panel of its own, called through the exports.
class TChart {
public:
    // The panel gets its size before the view is created inside it, and the view is then resized
    // to match. Layout results such as the number of pages therefore depend on ASize alone, not on
    // a default size of the panel.
    explicit TChart(QSize ASize = QSize(400, 300)) {
        fPanel.resize(ASize);
        fHandle = HostViewCreate(QStringLiteral("ChartView"), &fPanel);
        HostViewResize(fHandle, ASize.width(), ASize.height());
    }
    // The body runs before the members are destroyed, so the view is gone by the time the panel it
    // was created in goes.
    ~TChart() { HostViewDestroy(fHandle); }
    // The handle is owned: a copy would destroy the same view a second time.
    TChart(const TChart&) = delete;
    TChart& operator=(const TChart&) = delete;

    // Calls a method by its script name. A call that fails is reported with the method's name and
    // the library's error text, but the test runs on, since EXPECT does not stop it. With no
    // arguments the call gets a null pointer and the count 0.
    TVariant operator()(const char* AMethod, const QList<TVariant>& AArgs = {}) {
        TVariant result;
        QString error;
        EXPECT_TRUE(HostViewCall(result, fHandle, QString::fromUtf8(AMethod), AArgs.isEmpty() ? nullptr : AArgs.constData(),
                                 int32_t(AArgs.size()), error))
            << AMethod << ": " << error.toStdString();
        return result;
    }
    // Adds the values to the series, labelled in turn when labels are given.
    void Values(int32_t ASeries, const QList<double>& AValues, const QStringList& ALabels = {},
                const QStringList& AColors = {}) {
        // The second argument, the point's position, is left empty. Both lists are read with
        // value(i), which gives an empty text beyond their end, so they may be shorter than the
        // values: Values(0, {4, -3}) sends two points without label or colour.
        for (qsizetype i = 0; i < AValues.size(); ++i)
            (*this)("series.addValue", {Int(ASeries), TVariant(), TVariant(AValues[i]),
                                        TVariant::FromOleStr(ALabels.value(i)), TVariant::FromOleStr(AColors.value(i))});
    }
    // The cast is unchecked; it holds because the constructor creates no other kind of view than
    // "ChartView".
    TChartView& View() { return *static_cast<TChartView*>(HostViewHWND(fHandle)); }
    void Resize(int AWidth, int AHeight) { HostViewResize(fHandle, AWidth, AHeight); }
    // RGB32 has 8 bits a channel and no transparency, so a pixel read from it can be compared with
    // a plain QColor by ==, alpha included.
    QImage Picture() { return View().Picture().convertToFormat(QImage::Format_RGB32); }
    // Open to callers because SaveSheet moves the panel into a cell of its sheet.
    QWidget& Panel() { return fPanel; }

private:
    QWidget fPanel;
    uint64_t fHandle = 0;
};

// The pixels of the picture close to the colour.
int Near(const QImage& AImage, const QColor& AColor, const QRect& AArea = QRect(), int ATolerance = 40) {
    // A null area stands for the whole picture. Any other is clipped to it, so pixelColor is not
    // asked for a point outside; an area wholly outside leaves nothing to loop over and gives 0.
    const QRect area = AArea.isNull() ? AImage.rect() : AArea.intersected(AImage.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = AImage.pixelColor(x, y);
            // The comparison binds looser than the sums, so 0 or 1 is added for each pixel. The
            // distance is the sum over the three channels: against pure red, (240, 10, 10) is 15 +
            // 10 + 10 = 35 away and counts at the default 40, while (230, 10, 10) at 45 does not.
            count += std::abs(c.red() - AColor.red()) + std::abs(c.green() - AColor.green()) +
                         std::abs(c.blue() - AColor.blue()) <=
                     ATolerance;
        }
    return count;
}

// The bounding box of the pixels close to the colour; empty for none.
QRect Box(const QImage& AImage, const QColor& AColor, int ATolerance = 30) {
    // Starts null, and uniting a null rectangle with a pixel gives that pixel, so no start value
    // distorts the result. Matches at (3, 4) and (7, 9) give a box 5 wide and 6 high, both end
    // pixels included.
    QRect box;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QColor c = AImage.pixelColor(x, y);
            if (std::abs(c.red() - AColor.red()) + std::abs(c.green() - AColor.green()) + std::abs(c.blue() - AColor.blue()) <=
                ATolerance)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A sheet of small charts for a gallery picture: each cell a caption over a chart that the
// filler sets up, in both styles.
void SaveSheet(const QString& AName, const QList<std::pair<QString, std::function<void(TChart&)>>>& ACells,
               int AColumns = 3, QSize ACell = QSize(300, 220)) {
    // Everything is built anew for each style, so each filler runs twice and must not depend on
    // being called once. The style is set before the first widget exists.
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        // Must be declared after the sheet. Locals go in reverse order, so the charts and their
        // panels leave their cells first; the other way round the sheet would delete the panels as
        // its children, though they are members of TChart and not allocated on their own.
        std::vector<std::unique_ptr<TChart>> charts;
        for (qsizetype i = 0; i < ACells.size(); ++i) {
            auto* cell = new QWidget(&sheet);
            auto* caption = new QLabel(ACells[i].first, cell);
            // The caption takes a strip 18 pixels high, and the panel starts below it. The cell is
            // higher by the same 18: a chart of 300 x 220 gets a cell of 300 x 238.
            caption->setGeometry(4, 0, ACell.width() - 8, 18);
            charts.push_back(std::make_unique<TChart>(ACell));
            TChart& chart = *charts.back();
            chart.Panel().setParent(cell);
            chart.Panel().move(0, 18);
            cell->setFixedSize(ACell + QSize(0, 18));
            // The filler runs on a chart already in its cell. The draw after it means that a
            // filler need not end with one itself.
            ACells[i].second(chart);
            chart("draw");
            // Cells fill the rows from the left: with 3 columns, index 4 goes to row 1, column 1.
            grid->addWidget(cell, int(i / AColumns), int(i % AColumns));
        }
        // Shown once all cells are in place, since Qt shows the children present together with
        // their parent, but not those added to it later. The events then run so that the layout
        // has settled before the charts are synchronized.
        sheet.show();
        QCoreApplication::processEvents();
        for (auto& chart : charts)
            chart->View().Synchronize();
        // The axes the charts replaced go as an event loop would let them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Outside a running event loop processEvents passes over deferred deletions, which is why
        // they are sent by type above. This pass delivers what they leave behind before the
        // picture is saved.
        QCoreApplication::processEvents();
        UITests::SaveGallery(AName, dark, sheet);
    }
    // The style belongs to the whole application. Without this the tests that follow in the same
    // process would run in the dark style.
    UITests::UseGalleryStyle(false);
}

const QStringList SMonths = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                             QStringLiteral("May")};

TEST(ChartPaint, BarsTakeTheirShapesTheirPointsColoursAndOffsets) {
    {
        // The block ends this chart's life before the second chart of the same name is made.
        TChart chart;
        chart("series.addBar");
        chart.Values(0, {5, 8, 6}, SMonths, {QStringLiteral("Red"), QString(), QStringLiteral("Lime")});
        // The picture comes first and the shapes after it, with no call in between, so the
        // rectangles belong to the pixels they are used to probe.
        const QImage picture = chart.Picture();
        const QList<TChartView::TBarShape> bars = chart.View().BarShapes(0);
        ASSERT_EQ(bars.size(), 3);
        // Each bar in its own colour, the one without in the series' colour.
        const QColor series = chart.View().Model().Series[0].DrawnColor(1);
        // The centres are probed because edges may be blended with the background, and the
        // comparison here is exact. "Lime" is pure green, which Qt calls green.
        EXPECT_EQ(picture.pixelColor(bars[0].Rect.center().toPoint()), QColor(Qt::red));
        EXPECT_EQ(picture.pixelColor(bars[1].Rect.center().toPoint()), series);
        EXPECT_EQ(picture.pixelColor(bars[2].Rect.center().toPoint()), QColor(Qt::green));

        // A pyramid leaves its top corners to the background and keeps its apex.
        chart("series.setBarStyle", {Int(0), Text("Pyramid")});
        const QImage pyramid = chart.Picture();
        const QRect first = chart.View().BarShapes(0)[0].Rect.toRect();
        // Two pixels in from the corner, so that the probe lies within the bar's rectangle and an
        // edge does not decide. The next probe is on the middle axis a third of the way down,
        // where a pyramid has a third of its full width.
        EXPECT_NE(pyramid.pixelColor(first.topLeft() + QPoint(2, 2)), QColor(Qt::red));
        EXPECT_EQ(pyramid.pixelColor(QPoint(first.center().x(), first.top() + first.height() / 3)), QColor(Qt::red));

        // An offset moves the bars by its share of their width.
        const QRectF before = chart.View().BarShapes(0)[1].Rect;
        // Half the width: a bar 40 pixels wide moves 20 to the right. The draw is needed before
        // the shapes are read again, and the rectangle from before is a copy, so it keeps the old
        // place.
        chart("series.setOffsetPercent", {Int(0), Int(50)});
        chart("draw");
        const QRectF after = chart.View().BarShapes(0)[1].Rect;
        EXPECT_NEAR(after.left() - before.left(), before.width() / 2, 0.5);

        // A colour each point takes the palette in turn.
        chart("series.setColorEachPoint", {Int(0), TVariant(true)});
        chart("draw");
        // Point 1 is the one without a colour of its own, so it is the one in which the change
        // from the series' colour to the palette shows.
        EXPECT_NE(chart.View().Model().Series[0].DrawnColor(1), series);
        EXPECT_EQ(chart.View().LegendEntries().size(), 3) << "one series of a colour each point lists its points";
    }
    // Negative bars grow down from the origin, horizontal ones to the right.
    TChart chart;
    // With 4 and -3 the axis must reach to both sides of zero. Pixel rows count downward, so the
    // first bar's bottom and the second bar's top are the edges that meet at the origin.
    chart("series.addBar");
    chart.Values(0, {4, -3});
    chart("draw");
    const QList<TChartView::TBarShape> bars = chart.View().BarShapes(0);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_FALSE(bars[0].Reversed);
    EXPECT_TRUE(bars[1].Reversed);
    EXPECT_NEAR(bars[0].Rect.bottom(), bars[1].Rect.top(), 1) << "both start at the origin";

    // The names are passed to setBarStyle exactly as spelled here, "Cilinder" included.
    const char* const shapes[] = {"Rectangle", "RectGradient", "RoundRectangle", "Pyramid", "Cilinder", "Arrow",
                                  "InvArrow",  "Cone",         "InvCone",        "SlantCube", "Diamond", "Bevel"};
    QList<std::pair<QString, std::function<void(TChart&)>>> cells;
    // Each function keeps its own copy of the pointer, because it runs later, inside SaveSheet,
    // when the loop's variable is gone. The literals it points to last as long as the program.
    for (const char* shape : shapes)
        cells.append({QString::fromLatin1(shape), [shape](TChart& AChart) {
                          AChart("legend.setVisible", {TVariant(false)});
                          AChart("series.addBar");
                          AChart("series.setBarStyle", {Int(0), Text(shape)});
                          AChart("series.setColorEachPoint", {Int(0), TVariant(true)});
                          AChart("series.marks.setVisible", {Int(0), TVariant(false)});
                          AChart.Values(0, {3, 5, 4, 6}, SMonths.mid(0, 4));
                      }});
    cells.append({QStringLiteral("Offsets 40% over each other"), [](TChart& AChart) {
                      AChart("legend.setVisible", {TVariant(false)});
                      AChart("series.addBar");
                      AChart("series.addBar");
                      // Without side-by-side placing the two series share the same places, so the
                      // 40 percent offset of the second is what sets them apart.
                      AChart("series.setMultiBar", {Int(0), Text("None")});
                      AChart("series.setOffsetPercent", {Int(1), Int(40)});
                      AChart("series.marks.setVisible", {Int(0), TVariant(false)});
                      AChart("series.marks.setVisible", {Int(1), TVariant(false)});
                      AChart.Values(0, {3, 5, 4}, SMonths.mid(0, 3));
                      AChart.Values(1, {2, 4, 5}, SMonths.mid(0, 3));
                  }});
    // Twelve shapes and the offsets make 13 cells: three full rows of four and one cell in a
    // fourth.
    SaveSheet(QStringLiteral("chart-bar-shapes"), cells, 4, QSize(240, 170));
}

TEST(ChartPaint, MarksTakeTheirAngleColoursTransparencyAndLines) {
    TChart chart;
    chart("series.addBar");
    chart.Values(0, {12.5, 20}, {QStringLiteral("North"), QStringLiteral("South")});
    // Pure green is used for the marks because nothing else in this chart is given it, so that
    // finding green means finding a mark.
    chart("series.marks.setColor", {Int(0), Text("Lime")});
    const QImage lime = chart.Picture();
    const QRect box = Box(lime, QColor(Qt::green), 10);
    ASSERT_FALSE(box.isEmpty()) << "the marks' boxes are filled in their colour";
    EXPECT_GT(box.width(), box.height()) << "level: wider than high";
    // Turned upright, a box is higher than wide; above its bar's tip.
    chart("series.marks.setAngle", {Int(0), Int(90)});
    const QImage upright = chart.Picture();
    QRect turned;
    const QRectF tip = chart.View().BarShapes(0)[0].Rect;
    // Only the columns from 20 pixels left of the first bar to 20 right of it are searched, to
    // measure that bar's mark and not the span of both marks. The range can leave the picture,
    // hence the test that the point is inside before its pixel is read.
    for (int y = 0; y < upright.height(); ++y)
        for (int x = int(tip.left()) - 20; x <= int(tip.right()) + 20; ++x)
            if (upright.rect().contains(x, y) && upright.pixelColor(x, y) == QColor(Qt::green)) turned |= QRect(x, y, 1, 1);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), turned.width());
    // Rows count downward, so a bottom not greater than the bar's top means that the mark stands
    // above it. One pixel is allowed for rounding.
    EXPECT_LE(turned.bottom(), int(tip.top()) + 1);
    // Transparent marks have no box.
    chart("series.marks.setTransparent", {Int(0), TVariant(true)});
    // A tolerance as narrow as the one that found the boxes, but now not a single pixel may match.
    EXPECT_EQ(Near(chart.Picture(), QColor(Qt::green), QRect(), 10), 0);
    // Marks of nobody's colours take the style's tooltip colours.
    chart("series.marks.setTransparent", {Int(0), TVariant(false)});
    // The text reads as RRGGBB: red 255, green 255, blue 225. The check below looks for the
    // palette's tooltip colour instead of this value, more than 40 pixels of it, so that a few
    // stray ones do not pass.
    chart("series.marks.setColor", {Int(0), Text("$FFFFE1")});
    chart("series.marks.setAngle", {Int(0), Int(0)});
    EXPECT_GT(Near(chart.Picture(), QApplication::palette().color(QPalette::ToolTipBase), QRect(), 6), 40);

    const auto pie = [](TChart& AChart, bool AMultiLine) {
        AChart("series.addPie");
        AChart.Values(0, {30, 20, 50}, {QStringLiteral("North region"), QStringLiteral("South region"), QStringLiteral("Capital")});
        AChart("series.marks.setMultiLine", {Int(0), TVariant(AMultiLine)});
        AChart("series.setCircled", {Int(0), TVariant(true)});
    };
    // The cells hold the helper above by reference. That is sound because SaveSheet runs them all
    // before it returns.
    SaveSheet(QStringLiteral("chart-marks"),
              {{QStringLiteral("Marks on one line"), [&](TChart& AChart) { pie(AChart, false); }},
               {QStringLiteral("Marks on several lines"), [&](TChart& AChart) { pie(AChart, true); }},
               {QStringLiteral("Marks turned, coloured, on the bars"),
                [](TChart& AChart) {
                    AChart("series.addBar");
                    AChart.Values(0, {120, 250, 180}, SMonths.mid(0, 3));
                    AChart("series.marks.setAngle", {Int(0), Int(90)});
                    AChart("series.marks.setColor", {Int(0), Text("Gold")});
                    // Background and text are both fixed colours here, so the mark looks alike in
                    // the light and the dark picture.
                    AChart("series.marks.font.setColor", {Int(0), Text("Black")});
                    AChart("legend.setText", {Text("Orders")});
                }},
               {QStringLiteral("Transparent marks of a line"),
                [](TChart& AChart) {
                    AChart("series.addLine");
                    AChart.Values(0, {3, 7, 5, 9}, SMonths.mid(0, 4));
                    // Switched on explicitly for the line. The bars' marks show without this call,
                    // as the first checks of this test rely on.
                    AChart("series.marks.setVisible", {Int(0), TVariant(true)});
                    AChart("series.marks.setTransparent", {Int(0), TVariant(true)});
                }},
               {QStringLiteral("The legend's text, right-aligned, at the bottom"),
                [](TChart& AChart) {
                    AChart("series.addBar");
                    AChart("series.addBar");
                    AChart.Values(0, {3, 5, 4}, SMonths.mid(0, 3));
                    AChart.Values(1, {2, 6, 3}, SMonths.mid(0, 3));
                    AChart("legend.setText", {Text("Orders per month")});
                    // The text alignments are numbers: 0 is left, 1 right and 2 centred, in the
                    // order that the legend's own test checks. The legend's place is given by name
                    // instead.
                    AChart("legend.setTextAlignment", {Int(1)});
                    AChart("legend.setLegendAlignment", {Text("Bottom")});
                    AChart("series.marks.setVisible", {Int(0), TVariant(false)});
                    AChart("series.marks.setVisible", {Int(1), TVariant(false)});
                }},
               {QStringLiteral("The legend's entries centred, on the left"),
                [](TChart& AChart) {
                    AChart("series.addLine");
                    AChart("series.addLine");
                    AChart.Values(0, {3, 5, 4});
                    AChart.Values(1, {2, 6, 3});
                    AChart("legend.setTextAlignment", {Int(2)});
                    AChart("legend.setLegendAlignment", {Text("Left")});
                    AChart("legend.setColor", {Text("Cream")});
                    AChart("legend.font.setColor", {Text("Black")});
                }}});
}

TEST(ChartPaint, TheLegendShowsItsOwnTextInItsAlignment) {
    TChart chart;
    chart("series.addBar");
    chart.Values(0, {3, 4});
    // One series is named by the legend's text; several keep their names and get it as a line.
    EXPECT_EQ(chart.View().SeriesName(0), QStringLiteral("Series1"));
    chart("legend.setText", {Text("Amount")});
    chart("draw");
    // Stops the test when the count is wrong, because the next line reads entry 0.
    ASSERT_EQ(chart.View().LegendEntries().size(), 1);
    EXPECT_EQ(chart.View().LegendEntries()[0].second, QStringLiteral("Amount"));
    // With a second series the legend's text no longer stands in for a name. The default names
    // count from one, so series 1 is "Series2".
    chart("series.addLine");
    chart("draw");
    EXPECT_EQ(chart.View().SeriesName(1), QStringLiteral("Series2"));
    const QSizeF withLine = chart.View().LegendRect().size();
    // The size with the line was copied before this, so the two heights compare the same two
    // entries with and without the text.
    chart("legend.setText", {Text("")});
    chart("draw");
    EXPECT_LT(chart.View().LegendRect().height(), withLine.height()) << "the text's line goes with it";

    // The entries' texts align left, right or centred within the legend.
    chart("legend.font.setColor", {Text("Red")});
    // Longer than "Series1" and "Series2", so that the legend has spare width. Without it the
    // three alignments would put the entries in the same place and the comparisons below would
    // fail.
    chart("legend.setText", {Text("Amounts of this year")});
    // Sets the alignment, takes a picture and returns how far from the legend's left edge the
    // rightmost red pixel of the entries lies. The legend's font was made red for this search.
    const auto textRight = [&](int32_t AAlignment) {
        chart("legend.setTextAlignment", {Int(AAlignment)});
        const QImage picture = chart.Picture();
        const QRect legend = chart.View().LegendRect().toRect();
        // The rows of the entries, below the legend's own line.
        QRect rows = legend;
        // With the text and two entries the legend has three rows, so its lower half leaves out
        // the text. A legend from row 100, 60 high, is searched from row 130.
        rows.setTop(legend.top() + legend.height() / 2);
        int right = -1;
        // The limits let blended edges of the letters count: (200, 80, 80) is taken as text, white
        // and grey are not. The leftmost 20 pixels are not searched.
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            for (int x = rows.left() + 20; x <= rows.right(); ++x)
                if (picture.pixelColor(x, y).red() > 150 && picture.pixelColor(x, y).green() < 100) right = qMax(right, x);
        // Measured from the legend's own edge, so the result does not depend on where the legend
        // lies in the chart.
        return right - legend.left();
    };
    // Each call sets its own alignment, so the order does not matter. The right edge of a short
    // text moves outward from left over centred to right.
    const int left = textRight(0), right = textRight(1), centre = textRight(2);
    EXPECT_LT(left, centre);
    EXPECT_LT(centre, right);
}

TEST(ChartPaint, CategoryLabelsStayWholeOnLinesRowsOrTurned) {
    // Every point is a category, duplicates too; long labels are whole, turned upright.
    TChart chart(QSize(420, 300));
    chart("series.addBar");
    const QStringList people = {QStringLiteral("Anna"),        QStringLiteral("Bert"), QStringLiteral("Anna"),
                                QStringLiteral("Maximilian"),  QStringLiteral("Dora"), QStringLiteral("Emil"),
                                QStringLiteral("Friederike"),  QStringLiteral("Gina"), QStringLiteral("Hans")};
    // Nine points with "Anna" twice. If equal labels were merged there would be eight categories
    // and eight bars, and both size checks below would fail.
    chart.Values(0, {9, 8, 7, 6, 5, 4, 3, 2, 1}, people);
    chart("draw");
    EXPECT_EQ(chart.View().Categories(0), people);
    EXPECT_EQ(chart.View().BarShapes(0).size(), people.size());
    // Nine categories share at most 420 pixels, so each has less than 47, which is too narrow for
    // "Maximilian" on one level line.
    EXPECT_TRUE(chart.View().LabelsRotated()) << "a word wider than its category turns the labels";
    // The view keeps the room for the labels in the chart's bottom margin. For upright text that
    // room has to exceed the length of the longest word, measured in the axis's own label font.
    const int turnedBand = int(chart.View().chart()->margins().bottom());
    EXPECT_GT(turnedBand, QFontMetrics(chart.View().Model().Axes[0].LabelsFont.ToQFont()).horizontalAdvance(
                              QStringLiteral("Maximilian")));

    // Short labels stay level; several lines and two rows take more room.
    TChart level;
    level("series.addBar");
    // "New York" is the one label with a space to break at, so it is what makes the second line.
    level.Values(0, {1, 2, 3}, {QStringLiteral("New York"), QStringLiteral("Rome"), QStringLiteral("Paris")});
    level("draw");
    EXPECT_FALSE(level.View().LabelsRotated());
    const int oneLine = level.View().chart()->margins().bottom();
    level("bottomAxis.setLabelsMultiLine", {TVariant(true)});
    level("draw");
    const int twoLines = level.View().chart()->margins().bottom();
    EXPECT_GT(twoLines, oneLine);
    // Switched off again so that the growth checked next comes from the two rows alone.
    level("bottomAxis.setLabelsMultiLine", {TVariant(false)});
    level("bottomAxis.setLabelsAlternate", {TVariant(true)});
    level("draw");
    EXPECT_GT(level.View().chart()->margins().bottom(), oneLine);

    // Values alternate in two rows below, or two columns beside, drawn by the view.
    TChart values(QSize(300, 220));
    values("series.addLine");
    // No labels are given, so both axes show numbers here, unlike the category axes above.
    values.Values(0, {1, 5, 3, 8, 2, 9, 4, 7, 6, 10});
    values("draw");
    const QMargins single = values.View().chart()->margins();
    values("bottomAxis.setLabelsAlternate", {TVariant(true)});
    values("leftAxis.setLabelsAlternate", {TVariant(true)});
    values("draw");
    EXPECT_GT(values.View().chart()->margins().bottom(), single.bottom());
    EXPECT_GT(values.View().chart()->margins().left(), single.left());
    // The view draws the alternating labels itself. Were Qt's labels left on, each number would
    // appear twice.
    for (QAbstractAxis* axis : values.View().chart()->axes())
        EXPECT_FALSE(axis->labelsVisible()) << "Qt Charts' own labels give way";
    const QImage alternating = values.Picture();
    values("bottomAxis.setLabelsAlternate", {TVariant(false)});
    values("leftAxis.setLabelsAlternate", {TVariant(false)});
    // No draw comes between the settings and this picture, so Picture has to take the changes in
    // by itself.
    EXPECT_NE(values.Picture(), alternating);

    const auto bars = [](TChart& AChart, const QStringList& ALabels) {
        AChart("legend.setVisible", {TVariant(false)});
        AChart("series.addBar");
        AChart("series.marks.setVisible", {Int(0), TVariant(false)});
        // The points are added one at a time, each with its own label. The formula only varies the
        // heights: for i from 0 to 5 it gives 3, 5, 7, 4, 6, 3.
        for (qsizetype i = 0; i < ALabels.size(); ++i)
            AChart.Values(0, {double(3 + (i * 7) % 5)}, {ALabels[i]});
    };
    const QStringList cities = {QStringLiteral("New York"), QStringLiteral("Los Angeles"), QStringLiteral("San Francisco"),
                                QStringLiteral("Rome"), QStringLiteral("Buenos Aires")};
    SaveSheet(QStringLiteral("chart-labels"),
              {{QStringLiteral("Long labels turned upright"), [&](TChart& AChart) { bars(AChart, cities); }},
               {QStringLiteral("Several lines"),
                [&](TChart& AChart) {
                    bars(AChart, cities);
                    AChart("bottomAxis.setLabelsMultiLine", {TVariant(true)});
                }},
               {QStringLiteral("Alternating rows"),
                [&](TChart& AChart) {
                    bars(AChart, {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                                  QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June")});
                    AChart("bottomAxis.setLabelsAlternate", {TVariant(true)});
                }},
               {QStringLiteral("Turned 45°"),
                [&](TChart& AChart) {
                    bars(AChart, cities);
                    AChart("bottomAxis.setLabelsAngle", {Int(45)});
                }},
               {QStringLiteral("Too long beside: upright"), [&](TChart& AChart) { bars(AChart, people); }},
               {QStringLiteral("Values in two rows and two columns"),
                [](TChart& AChart) {
                    AChart("legend.setVisible", {TVariant(false)});
                    AChart("series.addLine");
                    AChart.Values(0, {1, 5, 3, 8, 2, 9, 4, 7, 6, 10, 5, 8});
                    AChart("bottomAxis.setLabelsAlternate", {TVariant(true)});
                    AChart("leftAxis.setLabelsAlternate", {TVariant(true)});
                }},
               {QStringLiteral("Horizontal bars, two columns"),
                [&](TChart& AChart) {
                    AChart("legend.setVisible", {TVariant(false)});
                    AChart("series.addHorizontalBar");
                    AChart.Values(0, {4, 6, 3, 5, 2}, cities);
                    // Horizontal bars have their categories on the left axis, so alternating there
                    // gives two columns instead of two rows.
                    AChart("leftAxis.setLabelsAlternate", {TVariant(true)});
                }}});
}

TEST(ChartPaint, StairsAndLinesInTheirPointsColours) {
    TChart chart;
    chart("series.addLine");
    // The first point has no colour of its own. The other two differ from each other, so each of
    // the two steps can be found by its colour.
    chart.Values(0, {1, 3, 2}, {}, {QString(), QStringLiteral("Red"), QStringLiteral("Lime")});
    chart("series.setStairs", {Int(0), TVariant(true)});
    chart("draw");
    auto* line = qobject_cast<QLineSeries*>(chart.View().QtSeries(0));
    ASSERT_NE(line, nullptr);
    // A corner is put between neighbours at the next point's position and the old value: from (0,
    // 1) to (1, 3) by way of (1, 1). Three points become 2 x 3 - 1 = 5.
    EXPECT_EQ(line->points(), (QList<QPointF>{{0, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 2}}));
    chart("series.setInvertedStairs", {Int(0), TVariant(true)});
    chart("draw");
    // The series is looked up again after the draw, since a draw may replace the Qt object that
    // the earlier pointer named.
    line = qobject_cast<QLineSeries*>(chart.View().QtSeries(0));
    // Inverted, the corner keeps the old position and takes the next value: from (0, 1) to (1, 3)
    // by way of (0, 3), so each step rises first and then runs.
    EXPECT_EQ(line->points(), (QList<QPointF>{{0, 1}, {0, 3}, {1, 3}, {1, 2}, {2, 2}}));
    // The segments run in the colours of the points they reach.
    const QImage picture = chart.Picture();
    // Asking for more than 20 matching pixels means that a segment of some length is coloured, not
    // just a dot at a point.
    EXPECT_GT(Near(picture, QColor(Qt::red), QRect(), 20), 20);
    EXPECT_GT(Near(picture, QColor(Qt::green), QRect(), 20), 20);

    SaveSheet(QStringLiteral("chart-lines"),
              {{QStringLiteral("Stairs"),
                [](TChart& AChart) {
                    AChart("series.addLine");
                    AChart.Values(0, {2, 5, 3, 6, 4});
                    AChart("series.setStairs", {Int(0), TVariant(true)});
                }},
               {QStringLiteral("Inverted stairs of an area"),
                [](TChart& AChart) {
                    AChart("series.addArea");
                    AChart.Values(0, {2, 5, 3, 6, 4});
                    AChart("series.setStairs", {Int(0), TVariant(true)});
                    AChart("series.setInvertedStairs", {Int(0), TVariant(true)});
                }},
               {QStringLiteral("A colour each point"),
                [](TChart& AChart) {
                    AChart("series.addLine");
                    AChart("series.addPoint");
                    AChart.Values(0, {2, 5, 3, 6, 4});
                    AChart.Values(1, {1, 3, 4, 2, 5});
                    AChart("series.setColorEachPoint", {Int(0), TVariant(true)});
                    AChart("series.setColorEachPoint", {Int(1), TVariant(true)});
                }},
               {QStringLiteral("Axes over the series"),
                [](TChart& AChart) {
                    AChart("series.addArea");
                    AChart.Values(0, {2, 5, 3, 6, 4});
                    AChart("setAxisBehind", {TVariant(false)});
                }}},
              2);
}

TEST(ChartPaint, AxesInFrontCrossTheSeries) {
    TChart chart;
    chart("series.addBar");
    // Equal bars make one large green area for the grid's lines to cross.
    chart.Values(0, {10, 10, 10});
    chart("series.setColor", {Int(0), Text("Lime")});
    // Without marks the bars' green is the only green to count, and the two counts differ by the
    // axes' place alone. The narrow tolerance leaves out pixels blended with a grid line.
    chart("series.marks.setVisible", {Int(0), TVariant(false)});
    const int behind = Near(chart.Picture(), QColor(Qt::green), QRect(), 10);
    chart("setAxisBehind", {TVariant(false)});
    const int before = Near(chart.Picture(), QColor(Qt::green), QRect(), 10);
    EXPECT_LT(before, behind) << "the grid's lines run over the bars";
}

TEST(ChartPaint, PiesCircledOrFillingTheirRoomAndThe3DLook) {
    TChart chart(QSize(500, 260));
    chart("series.addPie");
    chart.Values(0, {3, 2, 5}, SMonths.mid(0, 3));
    chart("series.marks.setVisible", {Int(0), TVariant(false)});
    chart("draw");
    const QRectF ellipse = chart.View().PieShape(0).Rect;
    // The chart is 500 x 260, nearly twice as wide as high, so an ellipse that uses the room must
    // be clearly wider than high even with the legend beside it.
    EXPECT_GT(ellipse.width(), ellipse.height() * 1.3) << "not circled: it fills the room";
    ASSERT_EQ(chart.View().PieShape(0).Slices.size(), 3);
    EXPECT_DOUBLE_EQ(chart.View().PieShape(0).Slices[0].Start, 90.0) << "from twelve o'clock";
    // The values add up to 10, so the first slice takes 3/10 of 360 = 108 degrees. Qt counts
    // angles counter-clockwise from three o'clock, so the minus sign means clockwise.
    EXPECT_DOUBLE_EQ(chart.View().PieShape(0).Slices[0].Span, -108.0);
    chart("series.setCircled", {Int(0), TVariant(true)});
    chart("series.setRotationAngle", {Int(0), Int(90)});
    chart("draw");
    const QRectF circle = chart.View().PieShape(0).Rect;
    EXPECT_DOUBLE_EQ(circle.width(), circle.height());
    // The rotation goes clockwise: the start moves from 90 to 90 - 90 = 0 degrees, which is three
    // o'clock.
    EXPECT_DOUBLE_EQ(chart.View().PieShape(0).Slices[0].Start, 0.0);
    chart("setView3D", {TVariant(true)});
    chart("draw");
    EXPECT_GT(chart.View().PieShape(0).Thickness, 0);
    // The pie is still set to circled here, so the smaller height comes from the tilt.
    EXPECT_LT(chart.View().PieShape(0).Rect.height(), chart.View().PieShape(0).Rect.width()) << "tilted back";

    // Bars in 3D: a lighter top face above the front and a darker side face right of it.
    TChart bars;
    bars("series.addBar");
    bars.Values(0, {5, 7});
    bars("series.setColor", {Int(0), Text("#4080C0")});
    bars("series.marks.setVisible", {Int(0), TVariant(false)});
    bars("setView3D", {TVariant(true)});
    // Gives the faces their depth. The probes below lie 4 pixels outside the front and must land
    // on them.
    bars("series.setDepth", {Int(0), Int(20)});
    const QImage picture = bars.Picture();
    // The last bar is taken because no other bar stands to its right, where the side face is
    // probed.
    const QRectF front = bars.View().BarShapes(0)[1].Rect;
    const QColor base(0x40, 0x80, 0xC0);
    // The difference is summed over the channels, and 6 in all leaves room for rounding in the
    // shades.
    const auto close = [](const QColor& AColor, const QColor& AExpected) {
        const QColor expected = AExpected.toRgb();
        return std::abs(AColor.red() - expected.red()) + std::abs(AColor.green() - expected.green()) +
                   std::abs(AColor.blue() - expected.blue()) <=
               6;
    };
    EXPECT_TRUE(close(picture.pixelColor(front.center().toPoint()), base));
    // Above the front lies the top face, lit to 120 percent: the strongest channel, 192, becomes
    // about 230. On the side face it is divided by 1.35 and becomes about 142, so neither passes
    // for the other or for the front.
    EXPECT_TRUE(close(picture.pixelColor(QPointF(front.center().x(), front.top() - 4).toPoint()), base.lighter(120)));
    EXPECT_TRUE(close(picture.pixelColor(QPointF(front.right() + 4, front.center().y()).toPoint()), base.darker(135)));

    const auto pie = [](TChart& AChart) {
        AChart("series.addPie");
        AChart.Values(0, {30, 20, 50, 15}, SMonths.mid(0, 4));
    };
    SaveSheet(QStringLiteral("chart-3d"),
              {{QStringLiteral("A pie filling its room"), [&](TChart& AChart) { pie(AChart); }},
               {QStringLiteral("Circled, a donut"),
                [&](TChart& AChart) {
                    pie(AChart);
                    AChart("series.setCircled", {Int(0), TVariant(true)});
                    AChart("series.setDonutPercent", {Int(0), Int(45)});
                }},
               {QStringLiteral("A pie in 3D"),
                [&](TChart& AChart) {
                    pie(AChart);
                    AChart("setView3D", {TVariant(true)});
                    AChart("series.setCircled", {Int(0), TVariant(true)});
                }},
               {QStringLiteral("Bars in 3D"),
                [](TChart& AChart) {
                    // The 3D look is a setting of the chart, without a series index. Here it comes
                    // before the series are added, in the pie's cell after.
                    AChart("setView3D", {TVariant(true)});
                    AChart("series.addBar");
                    AChart("series.addBar");
                    AChart.Values(0, {3, 5, 4}, SMonths.mid(0, 3));
                    AChart.Values(1, {2, 4, 5}, SMonths.mid(0, 3));
                }},
               {QStringLiteral("Cylinders in 3D, depth 20"),
                [](TChart& AChart) {
                    AChart("setView3D", {TVariant(true)});
                    AChart("series.addBar");
                    AChart("series.setBarStyle", {Int(0), Text("Cilinder")});
                    AChart("series.setDepth", {Int(0), Int(20)});
                    AChart.Values(0, {3, 5, 4}, SMonths.mid(0, 3));
                }},
               {QStringLiteral("A line in 3D"),
                [](TChart& AChart) {
                    AChart("setView3D", {TVariant(true)});
                    AChart("series.addLine");
                    AChart.Values(0, {3, 5, 4, 6, 2});
                }}});
}

TEST(ChartPaint, BarsBeyondTheirRoomGoOnPages) {
    TChart chart(QSize(400, 300));
    chart("series.addBar");
    chart("series.addLine");
    QList<double> values;
    QStringList labels;
    for (int i = 0; i < 100; ++i) {
        // Runs from 1 to 7 and is never 0, so every bar has a height.
        values << (i % 7) + 1;
        labels << QString::number(i);
    }
    chart.Values(0, values, labels);
    // Unlike the bars, the line's points are given their positions, 0 to 99. That lets the view
    // pick the points belonging to a page's categories.
    for (int i = 0; i < 100; ++i)
        chart("series.addValue", {Int(1), TVariant(i), TVariant(double(i % 5)), Text(""), Text("")});
    const int32_t pages = chart("getNumPages").AsInteger();
    // Stops here if everything fits on one page, since the checks that follow turn pages.
    ASSERT_GT(pages, 1);
    EXPECT_EQ(chart("getPage").AsInteger(), 1);
    const QStringList first = chart.View().Categories(0);
    EXPECT_EQ(first.first(), QStringLiteral("0"));
    // The pages are exactly as many as needed: all but the last are too few for the 100 bars. With
    // 12 bars a page there are 9 pages, as 12 x 8 = 96 is below 100 and 12 x 9 = 108 is not.
    EXPECT_EQ(first.size() * (pages - 1) < 100 && first.size() * pages >= 100, true);
    chart("previousPage");
    EXPECT_EQ(chart("getPage").AsInteger(), 1) << "no page before the first";
    chart("nextPage");
    EXPECT_EQ(chart("getPage").AsInteger(), 2);
    // The labels count from 0, so the first label of page 2 equals the number of bars on page 1:
    // "12" after a page holding 0 to 11.
    EXPECT_EQ(chart.View().Categories(0).first(), QString::number(first.size()));
    // The line beside the bars shows the page's points only.
    auto* line = qobject_cast<QLineSeries*>(chart.View().QtSeries(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->count(), first.size());
    // Starts from page 2 and calls more often than there are pages left, so the last calls must
    // stay on the last page.
    for (int i = 0; i < pages + 2; ++i)
        chart("nextPage");
    EXPECT_EQ(chart("getPage").AsInteger(), pages);

    // A PDF holds every page, and the page shown stays.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    chart("saveToFile", {TVariant::FromOleStr(pdf)});
    // Declared after the temporary directory and so closed before the directory is removed; an
    // open file can hinder its removal on Windows.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts the page objects by their type entry. The character after "Page" matters: without it
    // "/Type /Pages", the page tree's entry, would be counted as well.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), pages);
    // Saving has to go through all the pages, yet the view must still be on the last one, where
    // the loop above left it.
    EXPECT_EQ(chart("getPage").AsInteger(), pages);

    // A wider chart needs fewer pages.
    chart.Resize(1200, 300);
    // Three times the width gives each page room for more bars. The new number is asked for
    // without a draw in between.
    EXPECT_LT(chart("getNumPages").AsInteger(), pages);
}

TEST(ChartPaint, AFastLineThatDoesNotRepaintWaitsForTheDrawing) {
    TChart chart;
    chart("series.addFastLine");
    chart("series.setAutoRepaint", {Int(0), TVariant(false)});
    // Draws the empty series and lets pending events run first, so that a repaint still waiting
    // from the set-up cannot pick up the points added next.
    chart("draw");
    QCoreApplication::processEvents();
    chart.Values(0, {1, 2, 3});
    // Gives an automatic repaint its chance to run. Without it the count of 0 below would prove
    // nothing.
    QCoreApplication::processEvents();
    auto* line = qobject_cast<QLineSeries*>(chart.View().QtSeries(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->count(), 0) << "no repaint at the points";
    chart("draw");
    // Looked up again because the draw may have replaced the Qt series. The three points were kept
    // meanwhile and appear together.
    line = qobject_cast<QLineSeries*>(chart.View().QtSeries(0));
    EXPECT_EQ(line->count(), 3);
    // Repainting again, every point shows at once.
    chart("series.setAutoRepaint", {Int(0), TVariant(true)});
    // No draw follows this time: running the events has to be enough to bring the fourth point in
    // beside the three drawn before.
    chart.Values(0, {4});
    QCoreApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart.View().QtSeries(0))->count(), 4);
}

} // namespace
