// What the chart view paints itself, on layers in the chart's scene between Qt Charts' own items
// (shades 1, grid 2, axes 3, series 4): the 3D look's walls under the grid; bars in their shapes,
// pies and the 3D look's offset faces under Qt's lines; lines' segments in their points' colours
// over them; and on top the marks, the categories' labels and the legend.
#include "desktop/plugins/charts/view/ChartView.h"

#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QApplication>
#include <QChart>
#include <QGraphicsItem>
#include <QLineSeries>
#include <QLinearGradient>
#include <QLogValueAxis>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QValueAxis>
#include <QXYSeries>

#include <cmath>

namespace QuorvaneCharts {

namespace {

// Draws on four items stacked in the chart's scene, which hand Qt's paint calls back to the view's
// PaintLayer with their own layer. Painting keeps no shapes between calls: BarShapes and PieShape
// work them out from the model, the plot area and Qt's mapping, and PaintMarks asks the same two
// methods, so marks land on what was drawn. What must be known before the layout passes through
// fFrame: MeasureLabels has to run before PaintCategoryLabels, which reads the band and the
// turning it stored. LegendSize and PaintLegend depend on each other in the same way, since they
// count with the same entries and distances.
class TChartLayerItem : public QGraphicsItem {
public:
    // The item is a child of the chart and stays at position 0, 0, so its own coordinates are the
    // chart's, the ones plotArea and mapToPosition speak. As a child it is also deleted with the
    // chart.
    TChartLayerItem(TChartView* AView, TChartView::TLayer ALayer, QGraphicsItem* AParent)
        : QGraphicsItem(AParent), fView(AView), fLayer(ALayer) {}
    // The whole chart and what a depth or a mark reaches beyond it.
    QRectF boundingRect() const override { return QRectF(-2000, -2000, 8000, 8000); }
    // Saving and restoring around the layer keeps its pens, clips and render hint from reaching
    // whatever is painted next with the same painter.
    void paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) override {
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        fView->PaintLayer(fLayer, *APainter);
        APainter->restore();
    }

private:
    // Borrowed, not owned: the view must outlive the item, since paint calls it without a check.
    TChartView* fView;
    TChartView::TLayer fLayer;
};

// Blends in a straight line, channel by channel: a share of 0 gives AFrom, 1 gives ATo, and white
// to black at 0.35 gives 0.65 in each channel. The alpha of both colours is dropped and the result
// is opaque, so a transparent colour has to be replaced before it comes here.
QColor Mix(const QColor& AFrom, const QColor& ATo, qreal AShare) {
    return QColor::fromRgbF(float(AFrom.redF() + (ATo.redF() - AFrom.redF()) * AShare),
                            float(AFrom.greenF() + (ATo.greenF() - AFrom.greenF()) * AShare),
                            float(AFrom.blueF() + (ATo.blueF() - AFrom.blueF()) * AShare));
}

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 reads 0.3, not
// 0.30000000000000004. The 'g' format also drops trailing zeros and turns to an exponent for very
// large or small values.
QString ValueText(double AValue) {
    return QString::number(AValue, 'g', 15);
}

// The 3D offset of a depth: up and to the right.
QPointF DepthOffset(qreal ADepth) {
    // The y of the screen grows downwards, hence the minus. As 0.8 and 0.6 are the sides of a
    // right triangle with hypotenuse 1, the offset is exactly ADepth long: a depth of 10 gives (8,
    // -6).
    return QPointF(ADepth * 0.8, -ADepth * 0.6);
}

// False when either coordinate is NaN or infinite; callers skip such a point instead of handing it
// to the painter.
bool Finite(const QPointF& APoint) {
    return std::isfinite(APoint.x()) && std::isfinite(APoint.y());
}

// Paints a bar's shape in its frame: across from 0 to AWidth, along from the tip at 0 to the base
// at ALength.
void PaintBarShape(QPainter& APainter, int32_t AStyle, qreal AWidth, qreal ALength, const QColor& AColor) {
    // The shapes below are written for an upright bar with its tip at the top; BarFrame's
    // transform turns or mirrors them for the other directions.
    const qreal w = AWidth, h = ALength;
    // A pen of width 0 is cosmetic: it stays one pixel wide under whatever transform the painter
    // carries.
    const QPen edge(AColor.darker(140), 0);
    APainter.setPen(edge);
    APainter.setBrush(AColor);
    // Rounded across, as cylinders and cones are lit.
    QLinearGradient across(0, 0, w, 0);
    // Dark at both edges and brightest at 45 percent of the width, so the light seems to fall a
    // little left of the middle.
    across.setColorAt(0, AColor.darker(125));
    across.setColorAt(0.45, AColor.lighter(135));
    across.setColorAt(1, AColor.darker(140));
    // The height of the ellipse that closes a cylinder or cone: a third of the width, but no more
    // than half the length, so a short bar still has a body between its ends. A bar 30 wide and
    // 100 long gets 10, one 30 wide and 8 long gets 4.
    const qreal cap = qMin(w / 3, h / 2);
    switch (AStyle) {
    case 1: // pyramid
        APainter.drawPolygon(QPolygonF{QPointF(0, h), QPointF(w, h), QPointF(w / 2, 0)});
        break;
    case 2: // inverted pyramid
        APainter.drawPolygon(QPolygonF{QPointF(0, 0), QPointF(w, 0), QPointF(w / 2, h)});
        break;
    case 3: { // cylinder
        APainter.setBrush(across);
        QPainterPath body;
        body.moveTo(0, cap / 2);
        body.lineTo(0, h - cap / 2);
        // Qt counts angles counterclockwise from three o'clock, so 180 degrees on from 180 runs
        // from the left end through the bottom to the right end, the visible front rim of the
        // base.
        body.arcTo(QRectF(0, h - cap, w, cap), 180, 180);
        body.lineTo(w, cap / 2);
        body.closeSubpath();
        APainter.drawPath(body);
        // The lid is painted after the body, because it has to cover the straight edge that closes
        // the body's path at cap / 2.
        APainter.setBrush(AColor.lighter(125));
        APainter.drawEllipse(QRectF(0, 0, w, cap));
        break;
    }
    case 4: { // ellipse
        // The bright spot sits up and to the left of the middle, which makes the flat ellipse look
        // like a lit ball.
        QRadialGradient light(QPointF(w * 0.4, h * 0.35), qMax(w, h) * 0.7);
        light.setColorAt(0, AColor.lighter(150));
        light.setColorAt(1, AColor.darker(115));
        APainter.setBrush(light);
        APainter.drawEllipse(QRectF(0, 0, w, h));
        break;
    }
    case 5:    // arrow
    case 11: { // inverted arrow
        // The head takes 80 percent of the width as its length but at most half the bar, so the
        // shaft keeps at least the other half. With a width of 20, a bar of 100 has a head of 16
        // and a bar of 20 a head of 10.
        const qreal head = qMin(w * 0.8, h / 2);
        if (AStyle == 5) {
            APainter.drawPolygon(QPolygonF{QPointF(w * 0.25, h), QPointF(w * 0.25, head), QPointF(0, head),
                                           QPointF(w / 2, 0), QPointF(w, head), QPointF(w * 0.75, head),
                                           QPointF(w * 0.75, h)});
        } else {
            // The same outline mirrored along the bar: the point touches the base at h and the
            // shaft reaches the tip at 0.
            APainter.drawPolygon(QPolygonF{QPointF(w * 0.25, 0), QPointF(w * 0.25, h - head), QPointF(0, h - head),
                                           QPointF(w / 2, h), QPointF(w, h - head), QPointF(w * 0.75, h - head),
                                           QPointF(w * 0.75, 0)});
        }
        break;
    }
    case 6: { // gradient along the bar
        QLinearGradient along(0, 0, 0, h);
        // Lightest at the tip and the plain colour at the base; the frame's transform carries this
        // over to lying and hanging bars.
        along.setColorAt(0, AColor.lighter(160));
        along.setColorAt(1, AColor);
        APainter.setBrush(along);
        APainter.drawRect(QRectF(0, 0, w, h));
        break;
    }
    case 7:    // cone
    case 12: { // inverted cone
        APainter.setBrush(across);
        const bool up = AStyle == 7;
        // The triangle ends at the ellipse's middle line, where the ellipse is widest, so the
        // cone's sides meet its rim. The ellipse follows afterwards and covers the triangle's
        // straight edge.
        APainter.drawPolygon(up ? QPolygonF{QPointF(0, h - cap / 2), QPointF(w, h - cap / 2), QPointF(w / 2, 0)}
                                : QPolygonF{QPointF(0, cap / 2), QPointF(w, cap / 2), QPointF(w / 2, h)});
        APainter.setBrush(up ? AColor.darker(120) : AColor.lighter(125));
        APainter.drawEllipse(up ? QRectF(0, h - cap, w, cap) : QRectF(0, 0, w, cap));
        break;
    }
    case 8: { // bevel
        // The width of the slanted border, a sixth of the shorter side, so that borders from
        // opposite sides cannot meet.
        const qreal b = qMin(w, h) / 6;
        APainter.drawRect(QRectF(0, 0, w, h));
        // The faces go without a pen, or lines would show where the light and the dark one meet.
        // They cover part of the first outline, which is why the rectangle is drawn once more at
        // the end, unfilled.
        APainter.setPen(Qt::NoPen);
        APainter.setBrush(AColor.lighter(140));
        APainter.drawPolygon(QPolygonF{QPointF(0, 0), QPointF(w, 0), QPointF(w - b, b), QPointF(b, b), QPointF(b, h - b),
                                       QPointF(0, h)});
        APainter.setBrush(AColor.darker(140));
        APainter.drawPolygon(QPolygonF{QPointF(w, h), QPointF(0, h), QPointF(b, h - b), QPointF(w - b, h - b),
                                       QPointF(w - b, b), QPointF(w, 0)});
        APainter.setPen(edge);
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(QRectF(0, 0, w, h));
        break;
    }
    case 9: { // slanted cube: its front, the top and the right side
        // The front gives up this much at the top and the right, so the whole cube stays inside
        // the bar's frame: at 20 by 100 it is 5, which leaves a front of 15 by 95.
        const qreal s = qMin(w, h) / 4;
        APainter.drawRect(QRectF(0, s, w - s, h - s));
        APainter.setBrush(AColor.lighter(130));
        APainter.drawPolygon(QPolygonF{QPointF(0, s), QPointF(s, 0), QPointF(w, 0), QPointF(w - s, s)});
        APainter.setBrush(AColor.darker(135));
        APainter.drawPolygon(QPolygonF{QPointF(w - s, s), QPointF(w, 0), QPointF(w, h - s), QPointF(w - s, h)});
        break;
    }
    case 10: // diamond
        APainter.drawPolygon(QPolygonF{QPointF(w / 2, 0), QPointF(w, h / 2), QPointF(w / 2, h), QPointF(0, h / 2)});
        break;
    case 14: { // round rectangle
        const qreal r = qMin(w, h) / 4;
        APainter.drawRoundedRect(QRectF(0, 0, w, h), r, r);
        break;
    }
    // Styles without a case of their own, 0 and 13 among them, are plain rectangles.
    default:
        APainter.drawRect(QRectF(0, 0, w, h));
        break;
    }
}

// The shapes whose 3D look is a box: their top and side faces are drawn.
bool BoxShaped(int32_t AStyle) {
    // Must follow the switch in PaintBarShape: 0 and 13 are its plain rectangle, 6 and 8 fill the
    // same rectangle and 14 rounds its corners. A listed style gets flat top and side faces in
    // PaintBars, another one a darker copy of its shape behind it.
    return AStyle == 0 || AStyle == 6 || AStyle == 8 || AStyle == 13 || AStyle == 14;
}

// The frame of a bar (across 0..width, from its tip at 0 to its base) in the view.
QTransform BarFrame(const QRectF& ARect, bool AHorizontal, bool AReversed) {
    // An upright bar only moves to its rectangle's top left corner, tip at the top. Reversed, y is
    // mirrored and counted up from the bottom, so the tip at 0 lands on the lower edge.
    if (!AHorizontal)
        return AReversed ? QTransform(1, 0, 0, -1, ARect.left(), ARect.bottom())
                         : QTransform(1, 0, 0, 1, ARect.left(), ARect.top());
    // A lying bar swaps the axes: across runs down from the top, and along runs left from the
    // right edge, or right from the left edge when reversed. In a rectangle with right 110 and top
    // 20, the frame's point (5, 30) comes to (80, 25).
    return AReversed ? QTransform(0, 1, 1, 0, ARect.left(), ARect.top())
                     : QTransform(0, 1, -1, 0, ARect.right(), ARect.top());
}

// Draws a mark: its box beyond the anchor in the direction (a unit step), turned by its angle.
void PaintMark(QPainter& APainter, const TChartMarks& AMarks, const QString& AText, const QPointF& AAnchor,
               const QPointF& ADirection) {
    // Multiline puts every word on a line of its own; repeated spaces add no empty lines.
    const QStringList lines = AMarks.Multiline ? AText.split(u' ', Qt::SkipEmptyParts) : QStringList{AText};
    const QFont font = AMarks.Font.ToQFont();
    const QFontMetricsF metrics(font);
    qreal width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // Three pixels of margin at the left and right and one at the top and bottom; the text's
    // rectangle further down takes off the same amounts.
    const qreal w = width + 6, h = metrics.height() * qreal(lines.size()) + 2;
    const qreal angle = qDegreesToRadians(qreal(AMarks.Angle));
    // The upright rectangle that encloses the turned box. A box of 60 by 20 turned by 90 degrees
    // needs 20 by 60.
    const qreal boxWidth = std::abs(w * std::cos(angle)) + std::abs(h * std::sin(angle));
    const qreal boxHeight = std::abs(w * std::sin(angle)) + std::abs(h * std::cos(angle));
    // How far the enclosing rectangle reaches from its centre along the direction. For a box of 60
    // by 20 going straight up it is 10, so the centre comes to lie 12 above the anchor and the
    // near edge 2. ADirection has to be of length 1, or the distance comes out wrong.
    const qreal half = (std::abs(ADirection.x()) * boxWidth + std::abs(ADirection.y()) * boxHeight) / 2;
    const QPointF centre = AAnchor + ADirection * (half + 2);
    // Marks whose colours nobody set take the style's tooltip colours, readable in either style.
    const TColor initial = RGBToColor(0xFFFFE1);
    // Both colours must still be the initial one. If just BackColor was changed, the fill below
    // takes it; a changed Color goes before it.
    const bool automatic = AMarks.Color == initial && AMarks.BackColor == initial;
    const QPalette palette = QApplication::palette();
    const QColor fill = automatic ? palette.color(QPalette::ToolTipBase)
                                  : ToQColor(AMarks.Color != initial ? AMarks.Color : AMarks.BackColor);
    // The tooltip's text colour goes with the tooltip's fill, so it is used only if that fill is
    // drawn and the font still has its initial colour. A transparent mark stands on the chart
    // itself and keeps its font's colour.
    const QColor text = automatic && !AMarks.Transparent && AMarks.Font.Color == clWindowText
                            ? palette.color(QPalette::ToolTipText)
                            : ToQColor(AMarks.Font.Color);
    APainter.save();
    APainter.translate(centre);
    // The painter turns clockwise for positive angles, so the minus makes a positive Angle turn
    // counterclockwise. The box is centred on the origin, so it turns about its middle and stays
    // where the reckoning above put it.
    APainter.rotate(-AMarks.Angle);
    const QRectF box(-w / 2, -h / 2, w, h);
    if (!AMarks.Transparent) {
        APainter.setPen(QPen(QColor(128, 128, 128), 0));
        APainter.setBrush(fill);
        APainter.drawRect(box);
    }
    APainter.setPen(text);
    APainter.setFont(font);
    APainter.drawText(box.adjusted(3, 1, -3, -1), int(ToAlignment(AMarks.TextAlignment)) | Qt::AlignVCenter,
                      lines.join(u'\n'));
    APainter.restore();
}

} // namespace

// Adds a set of items to the chart and to fLayers without looking for an earlier one; a second
// call would have everything painted twice.
void TChartView::MakeLayers() {
    const struct {
        TLayer Layer;
        qreal Z;
    } layers[] = {{lyWalls, 1.5}, {lySeries, 3.95}, {lyOver, 4.05}, {lyMarks, 6.5}};
    for (const auto& layer : layers) {
        auto* item = new TChartLayerItem(this, layer.Layer, chart());
        // 3.95 and 4.05 lie just on either side of Qt's series at 4: bars and ribbons come under
        // Qt's lines, the coloured segments over them. 1.5 puts the walls over the shades but
        // behind the grid.
        item->setZValue(layer.Z);
        fLayers << item;
    }
}

void TChartView::PaintLayer(TLayer ALayer, QPainter& APainter) {
    switch (ALayer) {
    case lyWalls:
        PaintWalls(APainter);
        break;
    case lySeries:
        // The order decides what covers what: ribbons first, then upright bars (side 0), lying
        // bars (side 1) and the pies.
        PaintRibbons(APainter);
        for (int side = 0; side < 2; ++side)
            PaintBars(APainter, side);
        for (int i = 0; i < fModel.Series.size(); ++i)
            if (fModel.Series[i].Kind == TSeriesKind::Pie) PaintPie(APainter, i);
        break;
    case lyOver:
        PaintSegments(APainter);
        break;
    // The marks' layer; the legend comes last, so it covers marks and labels that reach under it.
    default:
        PaintMarks(APainter);
        PaintCategoryLabels(APainter);
        PaintAlternatingValues(APainter);
        PaintLegend(APainter);
        break;
    }
}

// The depth in pixels. One set in the model is held to a third of the plot's shorter side; a
// negative one means automatic, 8 percent of that side between 4 and 24. With a shorter side of
// 200, automatic gives 16 and a set depth of 150 becomes 66.7. A plot of 10 pixels or less either
// way is reckoned as 200, so the result stays usable before the chart has its size.
qreal TChartView::SeriesDepth(int ASeries) const {
    const QRectF plot = chart()->plotArea();
    const qreal most = plot.width() > 10 && plot.height() > 10 ? qMin(plot.width(), plot.height()) : 200;
    const int32_t depth = fModel.Series[ASeries].Depth;
    return depth >= 0 ? qMin(qreal(depth), most / 3) : qBound(4.0, most * 0.08, 24.0);
}

// ---- bars ---------------------------------------------------------------------------------------

QList<TChartView::TBarShape> TChartView::BarShapes(int ASide) const {
    // Empty when the side has no Qt bar series or no model series. The list runs series by series
    // in their order on the side, which is also the order PaintBars draws them in.
    QList<TBarShape> shapes;
    QAbstractBarSeries* bars = fBars[ASide];
    if (!bars || fBarSeries[ASide].isEmpty()) return shapes;
    QChart* c = chart();
    const bool horizontal = ASide == 1;
    // Maps a category's index and a value to the chart; for lying bars the two swap places, as
    // their categories run along y. "Along" below means in the categories' direction, "across" in
    // the values'.
    const auto at = [&](qreal ACategory, qreal AValue) {
        return horizontal ? c->mapToPosition(QPointF(AValue, ACategory), bars)
                          : c->mapToPosition(QPointF(ACategory, AValue), bars);
    };
    const auto along = [horizontal](const QPointF& APoint) { return horizontal ? APoint.y() : APoint.x(); };
    const auto across = [horizontal](const QPointF& APoint) { return horizontal ? APoint.x() : APoint.y(); };
    const QRectF plot = c->plotArea();
    // A value beyond what the axis can show (a logarithmic axis's zero) stops at the plot's edge.
    const auto clampAcross = [&](qreal AValue, bool AHigh) {
        // A finite position passes unchanged even when it lies outside the plot; the clip in
        // PaintBars cuts what reaches beyond it.
        if (std::isfinite(AValue)) return AValue;
        return horizontal ? (AHigh ? plot.right() : plot.left()) : (AHigh ? plot.top() : plot.bottom());
    };
    // The distance between two neighbouring categories, taken from the mapping, so it also works
    // with a single category. Before the chart has a usable size it can be 0, and then there are
    // no shapes.
    const qreal room = std::abs(along(at(1, 0)) - along(at(0, 0)));
    if (!std::isfinite(room) || room <= 0) return shapes;
    // The side's first series decides for the whole side how bars share a category; the setting of
    // the later ones is not read.
    const QString& multi = fModel.Series[fBarSeries[ASide].first()].MultiBar;
    const bool stacked = multi == u"Stacked" || multi == u"SelfStack", percent = multi == u"Stacked100";
    // These bars share the category's full width, stacked or, with "None", one over the other. Any
    // other setting puts them side by side.
    const bool together = stacked || percent || multi == u"None";
    const int count = int(fCategories[ASide].size());
    // Positive and negative values pile up apart from each other, upwards and downwards from 0.
    // Values of 5, 3 and -2 in one category give bars from 0 to 5, from 5 to 8 and from 0 to -2.
    QList<double> above(count, 0), below(count, 0), totals(count, 0);
    if (percent)
        for (const int index : fBarSeries[ASide]) {
            const TChartSeries& s = fModel.Series[index];
            // k counts from the start of the shown page and is also the category's index; the
            // point itself is first + k. The check against count keeps the lists in range when a
            // series has more points than there are categories.
            const auto [first, shown] = PageRange(s);
            for (int k = 0; k < shown && k < count; ++k)
                totals[k] += std::abs(s.Points[first + k].Y);
        }
    // Where a bar without an origin of its own begins: the lowest value of the axis that runs in
    // the values' direction. It stays 0 if no value or logarithmic axis is attached there.
    double axisLow = 0;
    for (QAbstractAxis* axis : bars->attachedAxes())
        if (axis->orientation() == (horizontal ? Qt::Horizontal : Qt::Vertical)) {
            if (auto* value = qobject_cast<QValueAxis*>(axis)) axisLow = value->min();
            if (auto* log = qobject_cast<QLogValueAxis*>(axis)) axisLow = log->min();
        }
    const int columns = int(fBarSeries[ASide].size());
    for (int slot = 0; slot < columns; ++slot) {
        const int index = fBarSeries[ASide][slot];
        const TChartSeries& s = fModel.Series[index];
        const auto [first, shown] = PageRange(s);
        // With 90 pixels per category and three columns, a slot has 30 and their centres lie at
        // -30, 0 and 30 from the category's middle. A BarWidthPercent of 70 then makes bars 21
        // wide.
        const qreal slotRoom = together ? room : room / columns;
        const qreal width = slotRoom * qBound(1, s.BarWidthPercent, 100) / 100.0;
        // OffsetPercent moves a bar by a share of its own width, on top of the slot's place.
        const qreal offset = (together ? 0 : -room / 2 + slotRoom * (slot + 0.5)) + width * s.OffsetPercent / 100.0;
        for (int k = 0; k < shown && k < count; ++k) {
            double value = s.Points[first + k].Y, from = 0, to = 0;
            // The total adds up absolute values while the share keeps its sign: 30 and -10 make a
            // total of 40 and become 75 and -25. A category of zeros gives 0 instead of a division
            // by zero.
            if (percent) value = totals[k] != 0 ? 100.0 * value / totals[k] : 0;
            if (stacked || percent) {
                // A reference, so that storing the new level moves the place where the next series
                // in this category begins.
                double& level = value >= 0 ? above[k] : below[k];
                from = level;
                to = level + value;
                level = to;
            } else {
                from = s.UseYOrigin ? s.YOrigin : axisLow;
                to = value;
            }
            const qreal centre = along(at(k, 0)) + offset;
            // A base that cannot be shown goes to the low edge of the plot. The tip goes to the
            // high edge if the bar grows upwards in value, otherwise also to the low one.
            const qreal base = clampAcross(across(at(k, from)), false), tip = clampAcross(across(at(k, to)), to > from);
            TBarShape shape;
            shape.Series = index;
            shape.Point = first + k;
            shape.Horizontal = horizontal;
            // Judged on the screen, not by the value's sign: x grows to the right and y downwards,
            // so a lying bar is reversed with its tip left of its base, an upright one with its
            // tip below. This holds for negative values and for an axis that runs backwards.
            shape.Reversed = horizontal ? tip < base : tip > base;
            // Taking the smaller and larger of base and tip keeps the rectangle's width and height
            // from going negative; which end is the tip survives only in Reversed.
            shape.Rect = horizontal ? QRectF(QPointF(qMin(base, tip), centre - width / 2), QPointF(qMax(base, tip), centre + width / 2))
                                    : QRectF(QPointF(centre - width / 2, qMin(base, tip)), QPointF(centre + width / 2, qMax(base, tip)));
            shapes << shape;
        }
    }
    return shapes;
}

void TChartView::PaintBars(QPainter& APainter, int ASide) {
    const QList<TBarShape> shapes = BarShapes(ASide);
    if (shapes.isEmpty()) return;
    const QRectF plot = chart()->plotArea();
    APainter.save();
    // Bars are cut at the plot's edges, but the clip is widened upwards and to the right by the
    // frame's depth, where the 3D faces reach. Depth.y() is negative for up, so adding it raises
    // the top.
    APainter.setClipRect(plot.adjusted(-1, fFrame.Depth.y() - 1, fFrame.Depth.x() + 1, 1));
    for (const TBarShape& shape : shapes) {
        const TChartSeries& s = fModel.Series[shape.Series];
        const QColor color = s.DrawnColor(shape.Point);
        const QRectF& r = shape.Rect;
        if (fModel.View3D) {
            // The faces come before the front, which then covers the edges they share.
            const QPointF o = DepthOffset(SeriesDepth(shape.Series));
            APainter.setPen(QPen(color.darker(160), 0));
            if (BoxShaped(s.BarStyle)) {
                APainter.setBrush(color.lighter(120));
                APainter.drawPolygon(QPolygonF{r.topLeft(), r.topRight(), r.topRight() + o, r.topLeft() + o});
                APainter.setBrush(color.darker(135));
                APainter.drawPolygon(QPolygonF{r.topRight(), r.bottomRight(), r.bottomRight() + o, r.topRight() + o});
            } else {
                // The shape again behind, its back face.
                APainter.save();
                // The true combines the frame with the painter's present transform; replacing it
                // would lose the item's own place on the screen.
                APainter.setTransform(BarFrame(r.translated(o), shape.Horizontal, shape.Reversed), true);
                // PaintBarShape wants the size across first and the length second, so a lying bar
                // hands over its height as the width.
                PaintBarShape(APainter, s.BarStyle, shape.Horizontal ? r.height() : r.width(),
                              shape.Horizontal ? r.width() : r.height(), color.darker(150));
                APainter.restore();
            }
        }
        APainter.save();
        APainter.setTransform(BarFrame(r, shape.Horizontal, shape.Reversed), true);
        PaintBarShape(APainter, s.BarStyle, shape.Horizontal ? r.height() : r.width(), shape.Horizontal ? r.width() : r.height(),
                      color);
        APainter.restore();
    }
    APainter.restore();
}

// ---- pies ---------------------------------------------------------------------------------------

TChartView::TPieShape TChartView::PieShape(int ASeries) const {
    TPieShape shape;
    const TChartSeries& s = fModel.Series[ASeries];
    QRectF area = chart()->plotArea();
    // The pie shrinks to leave room at both sides and at the top and bottom. The widest label gets
    // up to 40 percent of the width on each side, so at least a fifth is left for the pie.
    // Multiline labels are reckoned as two lines high, however many words they have.
    if (s.Marks.Visible) {
        // Room for the marks around the pie.
        const QFontMetricsF metrics(s.Marks.Font.ToQFont());
        qreal widest = 0;
        for (const TChartPoint& point : s.Points)
            widest = qMax(widest, metrics.horizontalAdvance(point.Label.isEmpty() ? ValueText(point.Y) : point.Label));
        const qreal across = qMin(area.width() * 0.4, widest + 22), up = metrics.height() * (s.Marks.Multiline ? 2 : 1) + 16;
        area = area.adjusted(across, up, -across, -up);
    }
    if (fModel.View3D) shape.Thickness = SeriesDepth(ASeries);
    // The side wall is drawn straight down from the pie, so its thickness is taken off the bottom
    // first.
    QRectF rect = area.adjusted(0, 0, 0, -shape.Thickness);
    if (s.Circled) {
        const qreal side = qMin(rect.width(), rect.height());
        rect = QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    }
    // Tilted back in the 3D look.
    if (fModel.View3D) {
        // At most 60 percent of the width, centred where it was: a circle of 200 becomes an
        // ellipse of 200 by 120.
        const qreal height = qMin(rect.height(), rect.width() * 0.6);
        rect = QRectF(rect.left(), rect.center().y() - height / 2, rect.width(), height);
    }
    shape.Rect = rect;
    // Negative values neither take a slice nor lessen the total. With nothing above 0 the shape
    // comes back with its rectangle but without slices, and the painting loops then draw nothing.
    double total = 0;
    for (const TChartPoint& point : s.Points)
        total += qMax(0.0, point.Y);
    if (total <= 0) return shape;
    // From twelve o'clock turned by the rotation, clockwise.
    qreal start = 90 - s.RotationAngle;
    for (int p = 0; p < s.Points.size(); ++p) {
        // Skipped points leave no gap in the circle, and p remains the index in the model, by
        // which colours and labels are looked up.
        if (s.Points[p].Y <= 0) continue;
        // Qt's angles grow counterclockwise, so a negative span runs clockwise. Values of 1 and 3
        // without rotation give a slice from 90 by -90 degrees and one from 0 by -270.
        const qreal span = 360 * s.Points[p].Y / total;
        shape.Slices.append({p, start, -span});
        start -= span;
    }
    return shape;
}

void TChartView::PaintPie(QPainter& APainter, int ASeries) {
    const TChartSeries& s = fModel.Series[ASeries];
    const TPieShape shape = PieShape(ASeries);
    // The room taken for marks and thickness can leave a tiny rectangle, or one of negative size,
    // in a small chart.
    if (shape.Rect.width() < 2 || shape.Rect.height() < 2) return;
    // The share of the pie's diameter that stays open; 0 gives a full pie.
    const qreal hole = qBound(0, s.DonutPercent, 100) / 100.0;
    const auto slice = [&](const QRectF& ARect, const TPieShape::TSlice& ASlice) {
        QPainterPath path;
        path.moveTo(ARect.center());
        path.arcTo(ARect, ASlice.Start, ASlice.Span);
        path.closeSubpath();
        if (hole > 0) {
            QPainterPath inner;
            // addEllipse takes radii, hence the halves. The hole is scaled by width and height
            // apart, so it is flattened like a tilted pie.
            inner.addEllipse(ARect.center(), ARect.width() * hole / 2, ARect.height() * hole / 2);
            path = path.subtracted(inner);
        }
        return path;
    };
    // The 3D look's side: the pie again below, layer by layer, in darker colours.
    for (int k = int(shape.Thickness); k >= 1; --k)
        for (const TPieShape::TSlice& part : shape.Slices) {
            // The layers are a pixel apart and go from the deepest upwards, so that each covers
            // the one below and the pie's face, drawn last, covers them all.
            const QColor color = s.DrawnColor(part.Point).darker(145);
            APainter.setPen(Qt::NoPen);
            APainter.setBrush(color);
            APainter.drawPath(slice(shape.Rect.translated(0, k), part));
        }
    const QColor edge = ToQColor(fModel.Color);
    for (const TPieShape::TSlice& part : shape.Slices) {
        // The edge in the chart's own colour looks like a gap between the slices; a fully
        // transparent chart takes white, since a transparent pen would not show.
        APainter.setPen(QPen(edge.alpha() == 0 ? QColor(Qt::white) : edge, 1));
        APainter.setBrush(s.DrawnColor(part.Point));
        APainter.drawPath(slice(shape.Rect, part));
    }
}

// ---- lines in 3D and in their points' colours -------------------------------------------------

namespace {

// The Qt line that holds a line-like series' points: the series itself or an area's upper line.
QXYSeries* PointsOf(QAbstractSeries* ASeries) {
    // Null for series without a line of points, such as bars and pies. An area hands out its upper
    // line, but the callers still map the points through the area series they passed in.
    if (auto* area = qobject_cast<QAreaSeries*>(ASeries)) return area->upperSeries();
    return qobject_cast<QXYSeries*>(ASeries);
}

} // namespace

void TChartView::PaintRibbons(QPainter& APainter) {
    if (!fModel.View3D) return;
    APainter.save();
    APainter.setClipRect(chart()->plotArea().adjusted(-1, fFrame.Depth.y() - 1, fFrame.Depth.x() + 1, 1));
    for (int i = 0; i < fModel.Series.size(); ++i) {
        const TChartSeries& s = fModel.Series[i];
        // Leaves out the kinds that have no line to extrude; bars and pies get their depth in
        // their own methods.
        if (s.Kind == TSeriesKind::Pie || s.IsBarLike() || s.Kind == TSeriesKind::Point) continue;
        QAbstractSeries* series = QtSeries(i);
        QXYSeries* line = PointsOf(series);
        if (!line) continue;
        const QPointF o = DepthOffset(SeriesDepth(i));
        const QColor color = ToQColor(s.Color);
        APainter.setPen(QPen(color.darker(150), 0));
        APainter.setBrush(color.darker(120));
        for (int k = 1; k < line->count(); ++k) {
            const QPointF from = chart()->mapToPosition(line->at(k - 1), series), to = chart()->mapToPosition(line->at(k), series);
            // A point that cannot be placed drops the two segments that touch it; the ribbon goes
            // on after it.
            if (!Finite(from) || !Finite(to)) continue;
            // The segment and its copy moved back by the depth make a slanted strip. Qt's own
            // line, on a higher layer, becomes its front edge.
            APainter.drawPolygon(QPolygonF{from, to, to + o, from + o});
        }
    }
    APainter.restore();
}

void TChartView::PaintSegments(QPainter& APainter) {
    APainter.save();
    APainter.setClipRect(chart()->plotArea().adjusted(-2, -2, 2, 2));
    // fShown holds, by the series' index, the model indexes of the points on show; their places in
    // that list, not the indexes, lead to the points in the Qt line.
    for (auto it = fShown.cbegin(); it != fShown.cend(); ++it) {
        const TChartSeries& s = fModel.Series[it.key()];
        if (s.Kind == TSeriesKind::Point) continue;
        const QList<int>& shown = it.value();
        // A series without colours of its own points is left to Qt's line in a single colour; one
        // shown point with a set colour is enough to have all its segments drawn here.
        bool own = s.ColorEachPoint;
        for (const int p : shown)
            own = own || s.Points[p].Color != clDefault;
        QAbstractSeries* series = QtSeries(it.key());
        QXYSeries* line = PointsOf(series);
        if (!own || !line) continue;
        // Each segment in the colour of the point it runs to; stairs have two per point.
        const int step = s.Stairs && shown.size() >= 2 ? 2 : 1;
        for (int k = 1; k < shown.size(); ++k) {
            QPolygonF path;
            // With stairs, the segment to point 1 runs through line points 0, 1 and 2 and the next
            // one through 2, 3 and 4; otherwise it joins k - 1 and k. Neighbours share an end, so
            // the line has no gaps.
            for (int q = (k - 1) * step; q <= k * step && q < line->count(); ++q)
                path << chart()->mapToPosition(line->at(q), series);
            APainter.setPen(QPen(s.DrawnColor(shown[k]), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            APainter.drawPolyline(path);
        }
    }
    APainter.restore();
}

// ---- the 3D look's walls ----------------------------------------------------------------------

void TChartView::PaintWalls(QPainter& APainter) {
    const QPointF o = fFrame.Depth;
    // The walls hang on the depth stored in the frame, not on View3D; a null offset would lay the
    // back wall exactly on the plot.
    if (o.isNull() || !fModel.AxisVisible) return;
    bool axes = false;
    for (const TChartSeries& s : std::as_const(fModel.Series))
        axes = axes || s.Kind != TSeriesKind::Pie;
    // A chart with nothing but pies, or without series, has no axes for the walls to belong to.
    if (!axes) return;
    const QRectF plot = chart()->plotArea();
    // Mix drops alpha, so a transparent chart colour would count as opaque; the palette's base
    // colour stands in for it.
    const QColor background = ToQColor(fModel.Color).alpha() == 0 ? QApplication::palette().color(QPalette::Base)
                                                                   : ToQColor(fModel.Color);
    const QColor ink = QApplication::palette().color(QPalette::Text);
    // Each surface is the background moved a little towards the text colour: 4 percent for the
    // back wall, 9 for the left one and 14 for the floor. That darkens a light style and lightens
    // a dark one.
    APainter.setPen(QPen(Mix(background, ink, 0.35), 0));
    APainter.setBrush(Mix(background, ink, 0.04));
    APainter.drawRect(plot.translated(o));
    APainter.setBrush(Mix(background, ink, 0.09));
    APainter.drawPolygon(QPolygonF{plot.topLeft(), plot.topLeft() + o, plot.bottomLeft() + o, plot.bottomLeft()});
    APainter.setBrush(Mix(background, ink, 0.14));
    APainter.drawPolygon(QPolygonF{plot.bottomLeft(), plot.bottomRight(), plot.bottomRight() + o, plot.bottomLeft() + o});
}

// ---- marks --------------------------------------------------------------------------------------

void TChartView::PaintMarks(QPainter& APainter) {
    QChart* c = chart();
    const QRectF plot = c->plotArea();
    // Worked out once for both sides, as the list of a side covers all its series; the loop picks
    // out those of series i.
    QList<TBarShape> bars[2] = {BarShapes(0), BarShapes(1)};
    for (int i = 0; i < fModel.Series.size(); ++i) {
        const TChartSeries& s = fModel.Series[i];
        if (!s.Marks.Visible) continue;
        if (s.IsBarLike()) {
            for (const TBarShape& shape : bars[s.Kind == TSeriesKind::HorizontalBar ? 1 : 0]) {
                if (shape.Series != i) continue;
                const QRectF& r = shape.Rect;
                QPointF tip, direction;
                if (shape.Horizontal) {
                    tip = QPointF(shape.Reversed ? r.left() : r.right(), r.center().y());
                    direction = QPointF(shape.Reversed ? -1 : 1, 0);
                } else {
                    tip = QPointF(r.center().x(), shape.Reversed ? r.bottom() : r.top());
                    direction = QPointF(0, shape.Reversed ? 1 : -1);
                }
                // Moves the mark past the top face: all of the depth's offset up, half of it to
                // the right. Lying and hanging bars and marks inside the bar stay at the tip.
                if (fModel.View3D && !shape.Horizontal && !shape.Reversed && !s.MarksOnBar)
                    tip += QPointF(DepthOffset(SeriesDepth(i)).x() / 2, DepthOffset(SeriesDepth(i)).y());
                // On the bar: inside its end.
                if (s.MarksOnBar) direction = -direction;
                // The mark shows the point's own value, even where the bar is drawn as a share of
                // 100 percent.
                PaintMark(APainter, s.Marks, ValueText(s.Points[shape.Point].Y), tip, direction);
            }
            continue;
        }
        if (s.Kind == TSeriesKind::Pie) {
            const TPieShape shape = PieShape(i);
            const QPointF centre = shape.Rect.center();
            const qreal rx = shape.Rect.width() / 2, ry = shape.Rect.height() / 2;
            for (const TPieShape::TSlice& part : shape.Slices) {
                const qreal middle = qDegreesToRadians(part.Start + part.Span / 2);
                // The sine is negated because y grows downwards on the screen. A slice from 90 by
                // -90 degrees has its middle at 45, which gives about (0.71, -0.71), up and to the
                // right.
                const QPointF direction(std::cos(middle), -std::sin(middle));
                QPointF edge = centre + QPointF(rx * direction.x(), ry * direction.y());
                // In the lower half the side wall hangs below the face, so the mark's line begins
                // at the wall's lower edge.
                if (direction.y() > 0) edge.ry() += shape.Thickness;
                const QPointF anchor = edge + direction * 10;
                APainter.setPen(QPen(ToQColor(s.Marks.Font.Color), 0));
                APainter.drawLine(edge, anchor);
                const TChartPoint& point = s.Points[part.Point];
                PaintMark(APainter, s.Marks, point.Label.isEmpty() ? ValueText(point.Y) : point.Label, anchor, direction);
            }
            continue;
        }
        QAbstractSeries* series = QtSeries(i);
        QXYSeries* line = PointsOf(series);
        if (!line) continue;
        // A series without an entry gives an empty list and so gets no marks.
        const QList<int> shown = fShown.value(i);
        const int step = s.Stairs && s.Kind != TSeriesKind::Point && shown.size() >= 2 ? 2 : 1;
        for (int k = 0; k < shown.size() && k * step < line->count(); ++k) {
            const QPointF at = c->mapToPosition(line->at(k * step), series);
            // Points scrolled or scaled out of the plot get no mark; the extra pixel keeps those
            // that lie on its edge.
            if (!Finite(at) || !plot.adjusted(-1, -1, 1, 1).contains(at)) continue;
            // A short arrow from the point up to its mark.
            const QPointF anchor = at - QPointF(0, 8);
            APainter.setPen(QPen(ToQColor(s.Color), 0));
            APainter.drawLine(at, anchor);
            PaintMark(APainter, s.Marks, ValueText(s.Points[shown[k]].Y), anchor, QPointF(0, -1));
        }
    }
}

// ---- the categories' labels -------------------------------------------------------------------

QStringList TChartView::LabelLines(const QString& AText, const TChartAxis& AAxis, qreal ARoom) const {
    if (AAxis.LabelsMultiLine) {
        QStringList words = AText.split(u' ', Qt::SkipEmptyParts);
        // An empty text still counts as one line, so its height is measured like that of the
        // others.
        return words.isEmpty() ? QStringList{QString()} : words;
    }
    const QFontMetricsF metrics(AAxis.LabelsFont.ToQFont());
    // A room of 0 or less means no wrapping; callers pass 0 for turned labels and for those at the
    // left axis. Text without a space cannot be wrapped and comes back whole, however wide.
    if (ARoom <= 0 || metrics.horizontalAdvance(AText) <= ARoom || !AText.contains(u' ')) return {AText};
    // Wrapped at its spaces onto as many lines as the room needs.
    QStringList lines;
    QString current;
    for (const QString& word : AText.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = current.isEmpty() ? word : current + u' ' + word;
        // Takes words as long as they fit. A word wider than the room still gets a line to itself,
        // and it is such a line that makes MeasureLabels turn the labels.
        if (!current.isEmpty() && metrics.horizontalAdvance(longer) > ARoom) {
            lines << current;
            current = word;
        } else {
            current = longer;
        }
    }
    if (!current.isEmpty()) lines << current;
    return lines;
}

void TChartView::MeasureLabels(qreal ACategoryRoom) {
    // Cleared before the early returns, since PaintCategoryLabels takes a band of 0 as a sign to
    // draw nothing.
    fFrame.LabelBand = 0;
    fFrame.LabelsRotated = false;
    // Upright bars go first: if both kinds are there, only the bottom axis gets these labels.
    // PaintCategoryLabels picks its side by the same rule and has to keep doing so.
    const int side = fBars[0] ? 0 : fBars[1] ? 1 : -1;
    if (side < 0) return;
    const TChartAxis& axis = fModel.Axes[side == 0 ? caBottom : caLeft];
    if (!fModel.AxisVisible || !axis.Visible || !axis.Labels) return;
    const QFontMetricsF metrics(axis.LabelsFont.ToQFont());
    // Alternating labels have their neighbours in the other row, so they get twice the room; 4
    // pixels stay free between them. At 50 pixels per category that is 46, or 96 when alternating.
    // PaintCategoryLabels wraps by the same formula, and a change to one alone would make the band
    // and the drawn lines disagree.
    const qreal room = ACategoryRoom * (axis.LabelsAlternate ? 2 : 1) - 4;
    // Upright when a word does not fit beside its neighbours.
    bool rotated = axis.LabelsAngle % 360 != 0;
    if (!rotated && side == 0)
        for (const QString& text : std::as_const(fCategories[side]))
            for (const QString& line : LabelLines(text, axis, room))
                rotated = rotated || metrics.horizontalAdvance(line) > room;
    fFrame.LabelsRotated = rotated;
    // Labels turned for lack of room have no angle of their own and stand at 90; an angle of 360
    // or a multiple counts as none.
    const qreal angle = qDegreesToRadians(qreal(axis.LabelsAngle % 360 != 0 ? axis.LabelsAngle : 90));
    qreal band = 0;
    for (const QString& text : std::as_const(fCategories[side])) {
        const QStringList lines = LabelLines(text, axis, rotated || side == 1 ? 0 : room);
        qreal width = 0;
        for (const QString& line : lines)
            width = qMax(width, metrics.horizontalAdvance(line));
        const qreal height = metrics.height() * qreal(lines.size());
        qreal extent = 0;
        if (rotated)
            extent = side == 0 ? std::abs(width * std::sin(angle)) + std::abs(height * std::cos(angle))
                               : std::abs(width * std::cos(angle)) + std::abs(height * std::sin(angle));
        else
            extent = side == 0 ? height : width;
        band = qMax(band, extent);
    }
    if (axis.LabelsAlternate) band *= 2;
    // Never more than half the view.
    const qreal most = (side == 0 ? height() : width()) / 2.0;
    // The 6 pixels are the distance between axis and labels, which PaintCategoryLabels takes off
    // again to get the height of a row. The limit is half the view but at least 20, and rounding
    // up keeps a fraction of a pixel from being lost.
    fFrame.LabelBand = int(std::ceil(qMin(band + 6, qMax(most, 20.0))));
}

void TChartView::PaintCategoryLabels(QPainter& APainter) {
    const int side = fBars[0] ? 0 : fBars[1] ? 1 : -1;
    if (side < 0 || fFrame.LabelBand <= 0) return;
    const TChartAxis& axis = fModel.Axes[side == 0 ? caBottom : caLeft];
    QChart* c = chart();
    const QRectF plot = c->plotArea();
    const QStringList& texts = fCategories[side];
    if (texts.isEmpty()) return;
    const auto at = [&](int AIndex) {
        return side == 0 ? c->mapToPosition(QPointF(AIndex, 0), fBars[0]).x() : c->mapToPosition(QPointF(0, AIndex), fBars[1]).y();
    };
    // With one category there is no neighbour to measure to, so it has the whole length of the
    // plot.
    const qreal room = texts.size() > 1 ? std::abs(at(1) - at(0)) : (side == 0 ? plot.width() : plot.height());
    const QFont font = axis.LabelsFont.ToQFont();
    const QFontMetricsF metrics(font);
    APainter.setFont(font);
    APainter.setPen(ToQColor(axis.LabelsFont.Color));
    const int angle = fFrame.LabelsRotated ? (axis.LabelsAngle % 360 != 0 ? axis.LabelsAngle : 90) : 0;
    // The depth of one row: a band of 66 holds one row of 60, or two of 30 when the labels
    // alternate.
    const qreal row = (fFrame.LabelBand - 6) / (axis.LabelsAlternate ? 2.0 : 1.0);
    for (int i = 0; i < texts.size(); ++i) {
        const qreal centre = at(i);
        if (!std::isfinite(centre)) continue;
        // Every second label moves out by one row, away from the axis.
        const qreal shift = axis.LabelsAlternate && i % 2 == 1 ? row : 0;
        const QStringList lines =
            LabelLines(texts[i], axis, angle != 0 || side == 1 ? 0 : room * (axis.LabelsAlternate ? 2 : 1) - 4);
        qreal width = 0;
        for (const QString& line : lines)
            width = qMax(width, metrics.horizontalAdvance(line));
        const qreal height = metrics.height() * qreal(lines.size());
        const QString text = lines.join(u'\n');
        APainter.save();
        if (side == 0) {
            const QPointF anchor(centre, plot.bottom() + 6 + shift);
            if (angle == 0) {
                // At least as wide as the category's room and wider if the text needs it, centred
                // either way.
                APainter.drawText(QRectF(centre - qMax(width, room) / 2, anchor.y(), qMax(width, room), height),
                                  Qt::AlignHCenter | Qt::AlignTop, text);
            } else {
                // Turned about its end, which sits at the axis.
                APainter.translate(anchor);
                APainter.rotate(-angle);
                // The text's rectangle lies wholly to the left of the anchor, so its right end
                // stays at the axis at whatever angle it is turned. At 90 degrees it hangs below
                // the axis and reads upwards.
                APainter.drawText(QRectF(-width, -height / 2, width, height), Qt::AlignRight | Qt::AlignVCenter, text);
            }
        } else {
            const QPointF anchor(plot.left() - 6 - shift, centre);
            if (angle == 0) {
                APainter.drawText(QRectF(anchor.x() - width, centre - height / 2, width, height), Qt::AlignRight | Qt::AlignVCenter,
                                  text);
            } else {
                APainter.translate(anchor);
                APainter.rotate(-angle);
                APainter.drawText(QRectF(-width, -height / 2, width, height), Qt::AlignRight | Qt::AlignVCenter, text);
            }
        }
        APainter.restore();
    }
}

QList<std::pair<qreal, QString>> TChartView::ValueLabels(const QValueAxis* AAxis) {
    QList<std::pair<qreal, QString>> labels;
    // At least two ticks, or the step would be divided by zero.
    const int ticks = qMax(2, AAxis->tickCount());
    // The step also sets the decimals: one more than the place of its first digit, and at least
    // one. A step of 0.25 gives two decimals, while 2.5 and 25 give one, as in "25.0".
    const qreal low = AAxis->min(), high = AAxis->max(), step = (high - low) / (ticks - 1);
    // The decimals Qt Charts gives a range without a format of its own.
    const int decimals = step > 0 ? qMax(int(-std::floor(std::log10(step))), 0) + 1 : 1;
    for (int i = 0; i < ticks; ++i) {
        const qreal value = low + step * i;
        // A format set on the axis is a printf format that is handed one double, so it needs a
        // floating-point conversion such as %.2f.
        labels.append({value, AAxis->labelFormat().isEmpty() ? QString::number(value, 'f', decimals)
                                                             : QString::asprintf(AAxis->labelFormat().toLatin1().constData(), value)});
    }
    return labels;
}

void TChartView::PaintAlternatingValues(QPainter& APainter) {
    QChart* c = chart();
    const QRectF plot = c->plotArea();
    for (int side = 0; side < 2; ++side) {
        QValueAxis* axis = fFrame.Alternating[side];
        // The pointer is looked up among the chart's present axes before it is used, so an axis
        // that has left the chart is passed over without being touched.
        if (!axis || !c->axes().contains(axis)) continue;
        const TChartAxis& model = fModel.Axes[side == 0 ? caBottom : caLeft];
        const QFont font = model.LabelsFont.ToQFont();
        const QFontMetricsF metrics(font);
        APainter.setFont(font);
        APainter.setPen(ToQColor(model.LabelsFont.Color));
        const QList<std::pair<qreal, QString>> labels = ValueLabels(axis);
        const qreal span = axis->max() - axis->min();
        // A range of no length has no shares to place labels by, and dividing by it would fail.
        if (span <= 0) continue;
        for (int i = 0; i < labels.size(); ++i) {
            const qreal share = (labels[i].first - axis->min()) / span;
            const qreal width = metrics.horizontalAdvance(labels[i].second);
            if (side == 0) {
                // The label's share of the range gives its place, so 2.5 on an axis from 0 to 10
                // lies a quarter of the way along. Odd labels go one text line lower.
                const qreal x = plot.left() + plot.width() * share, y = plot.bottom() + 6 + (i % 2) * metrics.height();
                APainter.drawText(QRectF(x - width / 2 - 1, y, width + 2, metrics.height()), Qt::AlignCenter, labels[i].second);
            } else {
                const qreal y = plot.bottom() - plot.height() * share;
                // Odd labels move further left by half of what the band has beyond 14 pixels: a
                // band of 94 moves them by 40.
                const qreal right = plot.left() - 6 - (i % 2) * (fFrame.AlternatingBand[1] - 14) / 2.0;
                APainter.drawText(QRectF(right - width - 1, y - metrics.height() / 2, width + 2, metrics.height()),
                                  Qt::AlignRight | Qt::AlignVCenter, labels[i].second);
            }
        }
    }
}

// ---- the legend ---------------------------------------------------------------------------------

QList<std::pair<QColor, QString>> TChartView::LegendEntries() const {
    QList<std::pair<QColor, QString>> entries;
    // One pie, or one series of a colour each point, lists its points.
    if (fModel.Series.size() == 1 && (fModel.Series[0].Kind == TSeriesKind::Pie || fModel.Series[0].ColorEachPoint)) {
        const TChartSeries& s = fModel.Series[0];
        // Only the points of the shown page are listed, so the entries match what the chart shows.
        const auto [first, count] = PageRange(s);
        for (int p = first; p < first + count; ++p)
            entries.append({s.DrawnColor(p), s.Points[p].Label.isEmpty() ? ValueText(s.Points[p].Y) : s.Points[p].Label});
    } else {
        for (int i = 0; i < fModel.Series.size(); ++i)
            entries.append({ToQColor(fModel.Series[i].Color), SeriesName(i)});
    }
    // Turns the finished list around, colours and texts together; size and painting both take the
    // list from here.
    if (fModel.Legend.Inverted) std::reverse(entries.begin(), entries.end());
    return entries;
}

namespace {

// The legend's own text stands as a line of its own while it does not name the one series.
bool LegendTextLine(const TChartModel& AModel) {
    // Asked by both LegendSize and PaintLegend, so that the line is given room exactly when it is
    // drawn.
    return !AModel.Legend.Text.isEmpty() && AModel.Series.size() != 1;
}

// In pixels: the width of a colour's block, the gap between block and text (three of them between
// entries in a row), and the space inside the box's edge.
constexpr qreal SSymbol = 12, SGap = 5, SPad = 5;

} // namespace

QSizeF TChartView::LegendSize() const {
    const TChartLegend& legend = fModel.Legend;
    if (!legend.Visible) return {};
    const QList<std::pair<QColor, QString>> entries = LegendEntries();
    const QFontMetricsF metrics(legend.Font.ToQFont()), titleMetrics(legend.Title.Font.ToQFont());
    const bool title = legend.Title.Visible && !legend.Title.Lines.join(QString()).isEmpty();
    const bool text = LegendTextLine(fModel);
    // Nothing to show gives a size that counts as empty, the same as for a legend that is switched
    // off.
    if (entries.isEmpty() && !title && !text) return {};
    qreal width = 0, height = 0;
    if (title) {
        for (const QString& line : legend.Title.Lines)
            width = qMax(width, titleMetrics.horizontalAdvance(line));
        height += titleMetrics.height() * qreal(legend.Title.Lines.size()) + 2;
    }
    if (text) {
        width = qMax(width, metrics.horizontalAdvance(legend.Text));
        height += metrics.height();
    }
    // At the top or bottom the entries stand in one row; with other alignments they stand below
    // each other.
    const bool across = legend.Alignment == u"Top" || legend.Alignment == u"Bottom";
    if (across) {
        qreal row = 0;
        // An entry takes 12 for the block, 5 for the gap, its text and 15 to the next one. Two
        // texts of 40 make 144, including the last 15, which PaintLegend takes off before it
        // places the row.
        for (const auto& entry : entries)
            row += SSymbol + SGap + metrics.horizontalAdvance(entry.second) + 3 * SGap;
        width = qMax(width, row);
        if (!entries.isEmpty()) height += metrics.height();
    } else {
        for (const auto& entry : entries)
            width = qMax(width, SSymbol + SGap + metrics.horizontalAdvance(entry.second));
        height += metrics.height() * qreal(entries.size());
    }
    const QSizeF most = QSizeF(size()) - QSizeF(16, 16);
    // Held to the view less 16 pixels each way, though that limit does not fall below 40 by 20. A
    // legend with too many entries is cut to this size here, not wrapped.
    return QSizeF(qMin(width + 2 * SPad, qMax(most.width(), 40.0)), qMin(height + 2 * SPad, qMax(most.height(), 20.0)));
}

void TChartView::PaintLegend(QPainter& APainter) {
    const QRectF box = fFrame.Legend;
    // The place comes from the frame; an empty one means that no legend is to be drawn.
    if (box.isEmpty()) return;
    const TChartLegend& legend = fModel.Legend;
    APainter.save();
    // Without a colour the box loses its border as well as its fill, and the entries stand
    // straight on the chart.
    if (legend.Color != clNone && legend.Color != clTransparent) {
        APainter.setPen(QPen(QApplication::palette().color(QPalette::Mid), 0));
        APainter.setBrush(ToQColor(legend.Color));
        APainter.drawRect(box);
    }
    QRectF inside = box.adjusted(SPad, SPad, -SPad, -SPad);
    inside.setTop(inside.top() + PaintTitle(APainter, legend.Title, inside, false) - (legend.Title.Visible ? 2 : 0));
    const QFont font = legend.Font.ToQFont();
    const QFontMetricsF metrics(font);
    APainter.setFont(font);
    APainter.setPen(ToQColor(legend.Font.Color));
    const int alignment = int(ToAlignment(legend.TextAlignment)) | Qt::AlignVCenter;
    if (LegendTextLine(fModel)) {
        APainter.drawText(QRectF(inside.left(), inside.top(), inside.width(), metrics.height()), alignment, legend.Text);
        inside.setTop(inside.top() + metrics.height());
    }
    const QList<std::pair<QColor, QString>> entries = LegendEntries();
    // Draws a block 12 wide and 8 high in the middle of the text line. It sets the pen back to the
    // font's colour at the end, as the entry's text is drawn right after it.
    const auto symbol = [&](const QPointF& AAt, const QColor& AColor) {
        APainter.setPen(QPen(AColor.darker(130), 0));
        APainter.setBrush(AColor);
        APainter.drawRect(QRectF(AAt.x(), AAt.y() + (metrics.height() - 8) / 2, SSymbol, 8));
        APainter.setPen(ToQColor(legend.Font.Color));
    };
    if (legend.Alignment == u"Top" || legend.Alignment == u"Bottom") {
        qreal row = 0;
        for (const auto& entry : entries)
            row += SSymbol + SGap + metrics.horizontalAdvance(entry.second) + 3 * SGap;
        // Takes off the gap after the last entry; with it, a row set to the right or centred would
        // sit too far left.
        row -= 3 * SGap;
        // 0 sets the row to the left, 1 to the right and other values centre it. The texts within
        // the row are left-aligned, since the row as a whole has been placed.
        qreal x = legend.TextAlignment == 0   ? inside.left()
                  : legend.TextAlignment == 1 ? inside.right() - row
                                              : inside.center().x() - row / 2;
        for (const auto& entry : entries) {
            symbol(QPointF(x, inside.top()), entry.first);
            const qreal w = metrics.horizontalAdvance(entry.second);
            APainter.drawText(QRectF(x + SSymbol + SGap, inside.top(), w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              entry.second);
            // The same sum as in the row's width above; the two must change together.
            x += SSymbol + SGap + w + 3 * SGap;
        }
    } else {
        qreal y = inside.top();
        for (const auto& entry : entries) {
            symbol(QPointF(inside.left(), y), entry.first);
            // In a column the blocks stay at the left edge and the text alignment works within the
            // width that remains beside them.
            APainter.drawText(QRectF(inside.left() + SSymbol + SGap, y, inside.width() - SSymbol - SGap, metrics.height()),
                              alignment, entry.second);
            y += metrics.height();
        }
    }
    APainter.restore();
}

} // namespace QuorvaneCharts
