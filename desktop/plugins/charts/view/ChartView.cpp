// The chart library's one host view, "ChartView": a Qt Charts chart that an app fills and styles
// through named calls.
#include "desktop/plugins/charts/view/ChartView.h"

#include "desktop/plugins/charts/HostViewLibrary.h"
#include "Common/Common.Printers.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QGraphicsItemGroup>
#include <QGraphicsLayout>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QSet>
#include <QStackedBarSeries>
#include <QTemporaryFile>
#include <QTimer>
#include <QValueAxis>


namespace QuorvaneCharts {

namespace {

// The colour names take the palette of the application that loads the library; a library linked
// before the application exists builds them at first use.
[[maybe_unused]] const bool SColorsLoaded = [] {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) TStyleColors::Entries();
    return true;
}();

// Marked noreturn so that functions with a result, such as Call(), may end on it without a return
// statement. The exception leaves the method at once, so whatever was changed before the call
// stays changed and no Changed() follows.
[[noreturn]] void Fail(const QString& AText) {
    throw Exception(AText);
}

// The colours new series take in turn.
const uint32_t SSeriesPalette[] = {0x4472C4, 0xED7D31, 0x70AD47, 0xFFC000, 0x5B9BD5,
                                   0xA5A5A5, 0x264478, 0x9E480E, 0x636363, 0x997300};

// The position in this list is the style number that a series stores. The null entry holds the
// place of number 13, so that "RoundRectangle" stays at 14, the number the setter table below
// gives it. Code that walks or indexes the list has to skip that entry.
const char* const SBarStyleNames[] = {"Rectangle",    "Pyramid", "InvPyramid", "Cilinder", "Ellipse",
                                      "Arrow",        "RectGradient", "Cone",  "Bevel",    "SlantCube",
                                      "Diamond",      "InvArrow", "InvCone",   nullptr,    "RoundRectangle"};
// The shapes the setter takes, in the order it tries them, with their style numbers.
const struct {
    const char* Name;
    int32_t Style;
} SBarStyleSetters[] = {{"Rectangle", 0}, {"RectGradient", 6}, {"RoundRectangle", 14}, {"Pyramid", 1},
                        {"Cilinder", 3},  {"Arrow", 5},        {"InvArrow", 11},       {"Cone", 7},
                        {"InvCone", 12},  {"SlantCube", 9},    {"Diamond", 10},        {"Bevel", 8}};
// NewBarSeries() compares a series' mode with these words by exact spelling. The setter stores the
// spelling found here, whatever case the caller used, so a word changed here has to be changed
// there too.
const char* const SMultiBarNames[] = {"None", "Side", "Stacked", "Stacked100", "SideAll", "SelfStack"};
const struct {
    const char* Name;
    Qt::BrushStyle Style;
} SBrushStyles[] = {{"Solid", Qt::SolidPattern},     {"Clear", Qt::NoBrush},
                    {"Horizontal", Qt::HorPattern},  {"Vertical", Qt::VerPattern},
                    {"FDiagonal", Qt::FDiagPattern}, {"BDiagonal", Qt::BDiagPattern},
                    {"Cross", Qt::CrossPattern},     {"DiagCross", Qt::DiagCrossPattern}};
// The mouse handlers compare the stored word with "None", "Horizontal", "Vertical" and "Both"
// exactly, so the list and those comparisons have to stay alike.
const char* const SPanningNames[] = {"None", "Horizontal", "Vertical", "Both"};

// The name of the list that equals the text without regard to case, as the list spells it; empty
// for none.
template <size_t N> QString Canonical(const char* const (&ANames)[N], const QString& AText) {
    // A null entry is passed over, since the bar style list has one. "sidEALL" against the
    // multi-bar list gives "SideAll", and a word that is not in the list gives the empty string,
    // which the setters take as "leave the setting alone".
    for (const char* name : ANames)
        if (name && AText.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QLatin1String(name);
    return {};
}

// The style colours answer with the palette's colour of the time.
TVariant ColorValue(TColor AColor) {
    return TVariant(ColorToString(AColor == clWindow || AColor == clWindowText ? EffectiveStyleColor(AColor) : AColor));
}

// Hands the values a built series spreads over along one direction to ATake: the y values (x for
// AVertical false) of lines and areas, which fill down to 0 without a lower line, and the bars'
// values, stacked ones summed per category and those in percent 0 to 100.
template <class F> void Extent(QAbstractSeries* ASeries, bool AVertical, F&& ATake) {
    const auto points = [&](const QXYSeries* ALine) {
        for (const QPointF& point : ALine->points())
            ATake(AVertical ? point.y() : point.x());
    };
    if (auto* line = qobject_cast<QXYSeries*>(ASeries)) return points(line);
    if (auto* area = qobject_cast<QAreaSeries*>(ASeries)) {
        points(area->upperSeries());
        // An area without a lower line is filled down to 0, so 0 has to count as one of its
        // values. Otherwise an area over the values 50 to 60 would get an axis that leaves out its
        // base.
        if (area->lowerSeries()) points(area->lowerSeries());
        else ATake(0);
        return;
    }
    auto* bars = qobject_cast<QAbstractBarSeries*>(ASeries);
    if (!bars) return;
    const bool horizontal = bars->type() == QAbstractSeries::SeriesTypeHorizontalBar ||
                            bars->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar ||
                            bars->type() == QAbstractSeries::SeriesTypeHorizontalPercentBar;
    // Bars have values along one direction only: upright ones add nothing to a horizontal axis,
    // lying ones nothing to a vertical axis. Their other direction belongs to the category axis.
    if (horizontal == AVertical) return;
    if (bars->type() == QAbstractSeries::SeriesTypePercentBar ||
        bars->type() == QAbstractSeries::SeriesTypeHorizontalPercentBar) {
        ATake(0);
        ATake(100);
        return;
    }
    const bool stacked = bars->type() == QAbstractSeries::SeriesTypeStackedBar ||
                         bars->type() == QAbstractSeries::SeriesTypeHorizontalStackedBar;
    // Positive and negative values of a category pile up apart, away from 0 on both sides. Sets
    // holding 3, -2 and 4 in one category give 7 above and -2 below. A side without values stays
    // at 0, so a stacked series keeps 0 in the range.
    QList<double> above, below;
    for (const QBarSet* set : bars->barSets())
        for (int i = 0; i < set->count(); ++i) {
            if (!stacked) {
                ATake(set->at(i));
                continue;
            }
            // Sets may differ in length, so both lists grow together to the longest one. The new
            // entries start at 0, and the loop below can read both with one index.
            if (above.size() <= i) above.resize(i + 1), below.resize(i + 1);
            (set->at(i) >= 0 ? above[i] : below[i]) += set->at(i);
        }
    for (int i = 0; i < above.size(); ++i)
        ATake(above[i]), ATake(below[i]);
}

} // namespace

// Turns a model colour into one to paint with. "None" and "transparent" paint nothing, the default
// colour gives way to AAutomatic when the caller has one, and the rest goes through the palette of
// the moment. The result therefore should not be kept over a theme switch; changeEvent() has the
// chart built again for that reason.
QColor ToQColor(TColor AColor, const QColor& AAutomatic) {
    if (AColor == clNone || AColor == clTransparent) return QColor(Qt::transparent);
    if (AColor == clDefault) return AAutomatic.isValid() ? AAutomatic : QColor(QRgb(ColorToRGB(EffectiveStyleColor(AColor))));
    const TColor value = EffectiveStyleColor(AColor);
    return QColor(QRgb(0xFF000000u | (ColorToRGB(value) & 0xFFFFFF)));
}

// Numbers from 2 up all mean centred. The title and legend setters store any byte they are given,
// so the default branch also takes the values that have no meaning of their own.
Qt::Alignment ToAlignment(uint8_t AAlignment) {
    switch (AAlignment) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

// The ten colours repeat: index 12 takes entry 2, the same as the third point. The index has to be
// 0 or more, because the cast would turn a negative one into a huge number and pick an unrelated
// entry.
QColor PaletteColor(int AIndex) {
    return QColor(QRgb(0xFF000000u | SSeriesPalette[size_t(AIndex) % std::size(SSeriesPalette)]));
}

QFont TChartFont::ToQFont() const {
    QFont font(Name);
    // Qt refuses a point size of 0 or less and would keep the font's previous size, so such sizes
    // become 1. The model keeps the number as it was set, and getSize answers with that.
    font.setPointSize(Size > 0 ? Size : 1);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

// The point's colour as the model has it, without the palette that DrawnColor() brings in for pies
// and for series that colour each point. The index is not checked here: it has to be a valid one
// of Points.
TColor TChartSeries::PointColor(int AIndex) const {
    const TColor own = Points[AIndex].Color;
    return own == clDefault ? Color : own;
}

QColor TChartSeries::DrawnColor(int AIndex) const {
    const TColor own = Points[AIndex].Color;
    // The point's own colour wins over everything else. After it come the palette by position, for
    // pies and ColorEachPoint, and last the colour of the series. The index counts through the
    // whole series, not through the shown page, so a point keeps its colour when pages turn.
    if (own != clDefault) return ToQColor(own);
    if (Kind == TSeriesKind::Pie || ColorEachPoint) return PaletteColor(AIndex);
    return ToQColor(Color);
}

bool TChartSeries::IsLineLike() const {
    // A fast line is left out, although MakeLineSeries() builds it like the others. CallSeries()
    // therefore knows no stairs, brush or area colour methods for it and answers them as unknown.
    return Kind == TSeriesKind::Line || Kind == TSeriesKind::HorizontalLine || IsArea() || Kind == TSeriesKind::Point;
}

const TVariant& TChartArgs::At(int32_t AIndex) const {
    // For arguments a method can't do without. It throws with the method's name instead of giving
    // a default, so the reference returned always points to an argument that was passed.
    if (AIndex < 0 || AIndex >= fCount) Fail(fMethod + QStringLiteral(" called with insufficient number of parameters"));
    return fArguments[AIndex];
}

// Sets the starting model and schedules the first build. Nothing is built here: the owner can
// still fill and size the view, and the chart appears with the next turn of the event loop or with
// the first Prepare().
TChartView::TChartView(QWidget* AParent) : QChartView(AParent) {
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    fModel.Color = clWindow;
    fModel.Title.Font.Size = 12;
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->legend()->setAlignment(Qt::AlignRight);
    setBackgroundBrush(ToQColor(fModel.Color));
    MakeLayers();
    // The layers follow the plot when the chart lays itself out again.
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        for (QGraphicsItem* layer : std::as_const(fLayers))
            layer->update();
    });
    Changed();
}

TChartView::~TChartView() = default;

// To be called after each change of the model that should show. The first call starts a timer of
// zero length and the following ones only leave the mark, so filling a series with 1000 points
// costs one rebuild, not 1000. The view is the timer's context object, so a view deleted meanwhile
// is not called.
void TChartView::Changed() {
    fDirty = true;
    if (fScheduled) return;
    fScheduled = true;
    QTimer::singleShot(0, this, [this] {
        fScheduled = false;
        Synchronize();
    });
}

// Builds the chart now if something changed, and does nothing otherwise. A timer that fires after
// such an early build therefore finds no work left.
void TChartView::Synchronize() {
    if (!fDirty) return;
    // Cleared before the build, not after it, so that a change reported during Rebuild() marks the
    // view again and is not lost.
    fDirty = false;
    Rebuild();
}

// The list has one entry for each series of the model, in the same order, because AddSeries()
// appends exactly one each time. Bar series of one direction share a Qt series, so several indexes
// can give the same pointer. The pointers last until the next rebuild.
QAbstractSeries* TChartView::QtSeries(int AIndex) const {
    return AIndex >= 0 && AIndex < fQtSeries.size() ? fQtSeries[AIndex] : nullptr;
}

// The first point and the number of points that the current page shows. With 10 points, 4 to a
// page, page 3 starts at 8 and has 2. A series of only 5 points would give 5 - 8 = -3 there, which
// the lower bound turns into 0, so a loop over the range does nothing.
std::pair<int, int> TChartView::PageRange(const TChartSeries& ASeries) const {
    const int count = int(ASeries.Points.size());
    if (fPerPage <= 0) return {0, count};
    const int first = (fPage - 1) * fPerPage;
    return {first, qBound(0, count - first, fPerPage)};
}

QString TChartView::SeriesName(int AIndex) const {
    // A chart of one series names it by the legend's own text.
    if (fModel.Series.size() == 1 && !fModel.Legend.Text.isEmpty()) return fModel.Legend.Text;
    return QStringLiteral("Series%1").arg(AIndex + 1);
}

namespace {

// The points as stairs: from each point along x to the next one's x, then to it (inverted: first
// to the next one's value, then along).
QList<QPointF> Stairs(const QList<QPointF>& APoints, bool AInverted) {
    // A single point or none has no step to make. The early return also keeps first() below from
    // being called on an empty list.
    if (APoints.size() < 2) return APoints;
    QList<QPointF> steps;
    steps.reserve(APoints.size() * 2 - 1);
    steps << APoints.first();
    // Each point after the first adds a corner and itself, which makes 2n - 1 points. From (0,5)
    // to (1,8) the corner is (1,5), or (0,8) when inverted. The new list no longer matches the
    // series' points by index.
    for (qsizetype i = 1; i < APoints.size(); ++i) {
        const QPointF& from = APoints[i - 1];
        const QPointF& to = APoints[i];
        steps << (AInverted ? QPointF(from.x(), to.y()) : QPointF(to.x(), from.y())) << to;
    }
    return steps;
}

// Category texts made unique for Qt's category axis by invisible zero-width spaces; the view
// draws the texts themselves.
QStringList UniqueCategories(const QStringList& ATexts) {
    QStringList unique;
    QSet<QString> seen;
    for (QString text : ATexts) {
        // One more space is added until the text is new, so three categories called "A" become
        // "A", "A" with one space and "A" with two. Without this the axis would drop the repeated
        // ones and have fewer categories than the bars have values.
        while (seen.contains(text))
            text += QChar(0x200B);
        seen.insert(text);
        unique << text;
    }
    return unique;
}

// Laid out and drawn by the view (circled or not, 3D); the Qt pie keeps the slices.
QPieSeries* MakePieSeries(const TChartSeries& ASeries, const QString& AName) {
    auto* pie = new QPieSeries();
    pie->setName(AName);
    // The percentage is held to 0 to 100 and becomes the fraction Qt expects: 35 gives 0.35, and 0
    // gives a full pie without a hole.
    pie->setHoleSize(qBound(0, ASeries.DonutPercent, 100) / 100.0);
    pie->setPieStartAngle(ASeries.RotationAngle);
    // The end angle moves along with the start, so the slices cover a full circle whatever the
    // rotation. Set alone, a start of 90 would leave only three quarters of it.
    pie->setPieEndAngle(ASeries.RotationAngle + 360);
    for (int p = 0; p < ASeries.Points.size(); ++p) {
        const TChartPoint& point = ASeries.Points[p];
        auto* slice = pie->append(point.Label.isEmpty() ? QString::number(point.Y) : point.Label, point.Y);
        slice->setColor(ASeries.DrawnColor(p));
        slice->setLabelVisible(false);
    }
    // Transparent rather than hidden, as with the bars: the series stays part of the chart, and
    // only its painting is left to the view.
    pie->setOpacity(0);
    return pie;
}

// The shared bar series of a direction (0 vertical, 1 horizontal) for the first series' multi-bar
// mode.
QAbstractBarSeries* NewBarSeries(int ASide, const QString& AMulti) {
    // The words not tested here, "None", "Side" and "SideAll", all give bars side by side.
    // "SelfStack" is built as an ordinary stacked series.
    const bool stacked = AMulti == u"Stacked" || AMulti == u"SelfStack", percent = AMulti == u"Stacked100";
    if (ASide == 0)
        return percent   ? static_cast<QAbstractBarSeries*>(new QPercentBarSeries())
               : stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries())
                         : new QBarSeries();
    return percent   ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries())
           : stacked ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries())
                     : new QHorizontalBarSeries();
}

// Stairs along x, or along y for a horizontal series.
QList<QPointF> StairsAlong(QList<QPointF> APoints, bool AHorizontal, bool AInverted) {
    // A horizontal series has its position in y and its value in x, so x and y are swapped, the
    // stairs are made, and both are swapped back. (5,0) and (8,1) become (0,5) and (1,8), then
    // (0,5), (1,5), (1,8), and in the end (5,0), (5,1), (8,1).
    if (AHorizontal)
        for (QPointF& point : APoints)
            point = point.transposed();
    APoints = Stairs(APoints, AInverted);
    if (AHorizontal)
        for (QPointF& point : APoints)
            point = point.transposed();
    return APoints;
}

Qt::BrushStyle BrushStyleNamed(const QString& AName) {
    // The comparison minds the case, which works because the setter stores the name as the table
    // spells it. A name that is not in the table fills solid.
    for (const auto& style : SBrushStyles)
        if (AName == QLatin1String(style.Name)) return style.Style;
    return Qt::SolidPattern;
}

} // namespace

// Builds the whole Qt chart anew from the model. The order matters: the pages decide which points
// the series get, the axes take their ranges from the finished series, the frame measures the
// labels of those axes, and the ticks are thinned once the plot has its size. Nothing of the Qt
// chart outlives this, so a lasting setting has to be in the model.
void TChartView::Rebuild() {
    ClearChart();
    // A view that has never been given a size is built for 400 by 300. Prepare() resizes such a
    // view to the same numbers, so the two have to be changed together.
    const QSize room =
        width() > 0 && height() > 0 && testAttribute(Qt::WA_Resized) ? size() : QSize(400, 300);
    const bool linesAlongBars = PlanPages(room);
    for (int i = 0; i < fModel.Series.size(); ++i)
        AddSeries(i, linesAlongBars);
    BuildAxes();
    setRubberBand(fModel.AllowZoom ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
    LayOutFrame(room);
    FitValueTicks();
    ArrangeLayers();
}

void TChartView::ClearChart() {
    QChart* c = chart();
    // The chart deletes its series here, which leaves the pointers in fQtSeries and fBars dangling
    // until they are reset further down. Nothing in between may use them.
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        // The chart gives up the axis when it is removed, so it has to be deleted here. The loop
        // runs over a copy of the list, which makes removing during it possible.
        c->removeAxis(axis);
        delete axis;
    }
    fQtSeries.clear();
    fShown.clear();
    for (int side = 0; side < 2; ++side) {
        fBars[side] = nullptr;
        fBarSeries[side].clear();
        fCategories[side].clear();
    }
    const QColor background = ToQColor(fModel.Color);
    setBackgroundBrush(background);
    c->setBackgroundBrush(background);
    c->setAnimationOptions(QChart::NoAnimation);
    c->setTitle(QString());
    // The view draws the legend itself.
    c->legend()->setVisible(false);
}

// Decides how many categories a page holds and brings fPage into the new range. It has to run
// before the series are added, because PageRange() and LinePoints() read the results. The return
// value tells whether there are upright bars, whose categories the lines then follow.
bool TChartView::PlanPages(const QSize& ARoom) {
    // Pages: bars along more categories than fit at their least room each.
    int along[2] = {0, 0};
    for (const TChartSeries& series : std::as_const(fModel.Series))
        if (series.IsBarLike()) {
            const int side = series.Kind == TSeriesKind::HorizontalBar ? 1 : 0;
            along[side] = qMax(along[side], int(series.Points.size()));
        }
    // Upright bars decide about the pages if there are any, else the lying ones do. The per-page
    // number holds for both directions, since PageRange() does not ask for the kind of the series.
    const int pagedSide = along[0] > 0 ? 0 : 1;
    const int categoryCount = along[pagedSide];
    const int fit =
        qMax(1, (pagedSide == 0 ? ARoom.width() - 100 : ARoom.height() - 80) / SMinCategoryPixels);
    // 0 stands for "everything on one page". Otherwise the division rounds up: 25 categories with
    // room for 10 give (25 + 9) / 10 = 3 pages. A chart that grows can end up with fewer pages,
    // and fPage is then pulled back to the last one.
    fPerPage = categoryCount > fit ? fit : 0;
    fPageCount = fPerPage > 0 ? (categoryCount + fPerPage - 1) / fPerPage : 1;
    fPage = qBound(1, fPage, fPageCount);
    // Lines beside vertical bars run along their categories, page by page.
    return along[0] > 0;
}

// Adds one series of the model and exactly one entry to fQtSeries, which QtSeries() counts on.
// Bars leave early because AddBarSet() makes that entry itself and puts the shared series in the
// chart only once.
void TChartView::AddSeries(int AIndex, bool ALinesAlongBars) {
    const TChartSeries& s = fModel.Series[AIndex];
    QAbstractSeries* made = nullptr;
    switch (s.Kind) {
    case TSeriesKind::Pie:
        made = MakePieSeries(s, SeriesName(AIndex));
        break;
    case TSeriesKind::Bar:
    case TSeriesKind::HorizontalBar:
        AddBarSet(AIndex);
        return;
    default:
        made = MakeLineSeries(AIndex, ALinesAlongBars);
        break;
    }
    chart()->addSeries(made);
    fQtSeries << made;
}

void TChartView::AddBarSet(int AIndex) {
    const TChartSeries& s = fModel.Series[AIndex];
    const int side = s.Kind == TSeriesKind::HorizontalBar ? 1 : 0;
    const auto [first, count] = PageRange(s);
    // The first bar series of a direction makes the shared Qt series. Its grouping, its bar width
    // and its labels as categories then hold for all others of that direction; the later ones only
    // add their set of values.
    if (!fBars[side]) {
        fBars[side] = NewBarSeries(side, s.MultiBar);
        fBars[side]->setBarWidth(qBound(1, s.BarWidthPercent, 100) / 100.0);
        // The view draws the bars and their marks; the Qt series spans the axes.
        fBars[side]->setLabelsVisible(false);
        fBars[side]->setOpacity(0);
        // A point without a label is named by its index in the whole series. With 4 points to a
        // page, the second page therefore starts with "4" and not with "0" again.
        for (int p = first; p < first + count; ++p)
            fCategories[side] << (s.Points[p].Label.isEmpty() ? QString::number(p) : s.Points[p].Label);
        chart()->addSeries(fBars[side]);
    }
    auto* set = new QBarSet(SeriesName(AIndex));
    QList<qreal> values;
    values.reserve(count);
    for (int p = first; p < first + count; ++p)
        values << s.Points[p].Y;
    set->append(values);
    // The set stays invisible itself, while its font and colour for the labels still carry what
    // the marks of this series ask for.
    set->setColor(Qt::transparent);
    set->setBorderColor(Qt::transparent);
    set->setLabelFont(s.Marks.Font.ToQFont());
    set->setLabelColor(ToQColor(s.Marks.Font.Color));
    fBars[side]->append(set);
    // Ties the set back to its place in the model: entry n of fBarSeries belongs to set n of the
    // shared series, because both grow only here.
    fBarSeries[side] << AIndex;
    fQtSeries << fBars[side];
}

// The points of a line as Qt gets them, with the value in x for a horizontal series. fShown notes
// for each one which point of the model it was, since points off the page are left out and the
// positions then no longer agree.
QList<QPointF> TChartView::LinePoints(int AIndex, bool AHorizontal, bool ALinesAlongBars) {
    const TChartSeries& s = fModel.Series[AIndex];
    QList<QPointF> points;
    QList<int>& shown = fShown[AIndex];
    points.reserve(s.Points.size());
    const int first = ALinesAlongBars && !AHorizontal ? (fPage - 1) * fPerPage : 0;
    for (int p = 0; p < s.Points.size(); ++p) {
        const TChartPoint& point = s.Points[p];
        // A point without an x of its own stands at its index, which is also where the category of
        // that index lies beside upright bars.
        double x = point.HasX ? point.X : p;
        if (ALinesAlongBars && !AHorizontal && fPerPage > 0) {
            // The page is a half-open range, and the kept points are shifted to start at 0, as the
            // categories of the page do. On page 2 with 4 to a page, first is 4: an x of 5 is
            // drawn at 1, while 8 belongs to the next page.
            if (x < first || x >= first + fPerPage) continue;
            x -= first;
        }
        points << (AHorizontal ? QPointF(point.Y, x) : QPointF(x, point.Y));
        shown << p;
    }
    return points;
}

// Builds the Qt series for lines, fast lines, points and areas. The caller adds it to the chart,
// which then owns it. The points have to be complete, stairs included, before an area makes its
// lower edge from them.
QAbstractSeries* TChartView::MakeLineSeries(int AIndex, bool ALinesAlongBars) {
    const TChartSeries& s = fModel.Series[AIndex];
    const QColor color = ToQColor(s.Color);
    const QString name = SeriesName(AIndex);
    const bool horizontal = s.Kind == TSeriesKind::HorizontalLine || s.Kind == TSeriesKind::HorizontalArea;
    QXYSeries* line =
        s.Kind == TSeriesKind::Point ? static_cast<QXYSeries*>(new QScatterSeries()) : new QLineSeries();
    QList<QPointF> points = LinePoints(AIndex, horizontal, ALinesAlongBars);
    const QList<int>& shown = fShown[AIndex];
    // Point series never get stairs. The loop over the colours below relies on it: only there does
    // position k of the Qt series still mean entry k of fShown.
    if (s.Stairs && s.Kind != TSeriesKind::Point) points = StairsAlong(points, horizontal, s.InvertedStairs);
    line->replace(points);
    line->setName(name);
    line->setColor(color);
    // The points' own colours: the markers of a point series; the view draws a line's
    // segments in them.
    if (s.Kind == TSeriesKind::Point)
        for (int k = 0; k < shown.size(); ++k)
            if (s.Points[shown[k]].Color != clDefault || s.ColorEachPoint)
                line->setPointConfiguration(k, QXYSeries::PointConfiguration::Color, s.DrawnColor(shown[k]));
    line->setPointLabelsVisible(false);
    if (!s.IsArea()) return line;
    // The lower edge has one point at the origin for each point of the finished upper line, so the
    // fill ends straight below every corner. An upper line of (0,5), (1,5), (1,8) with an origin
    // of 2 gives (0,2), (1,2), (1,2).
    QLineSeries* lower = nullptr;
    if (s.UseYOrigin && !points.isEmpty()) {
        lower = new QLineSeries();
        for (const QPointF& point : std::as_const(points))
            lower->append(horizontal ? QPointF(s.YOrigin, point.y()) : QPointF(point.x(), s.YOrigin));
    }
    // The area series does not own its lines.
    auto* area = new QAreaSeries(static_cast<QLineSeries*>(line), lower);
    // The lines become children of the area and are deleted along with it when the chart removes
    // its series.
    line->setParent(area);
    if (lower) lower->setParent(area);
    area->setName(name);
    area->setPen(QPen(color, 2));
    area->setBrush(QBrush(ToQColor(s.AreaColor, color), BrushStyleNamed(s.BrushStyle)));
    return area;
}

// The axes of the series that have them: values left and bottom; categories of bars along
// their base, whose labels the view draws; horizontal kinds swap them. Angles turn
// anticlockwise.
void TChartView::StyleAxis(QAbstractAxis* AAxis, const TChartAxis& AModel) const {
    // An axis shows only if both the switch of the whole chart and its own are on. The angle is
    // negated because Qt turns labels clockwise: 45 in the model becomes -45 here.
    AAxis->setVisible(fModel.AxisVisible && AModel.Visible);
    AAxis->setLabelsVisible(AModel.Labels);
    AAxis->setLabelsAngle(-AModel.LabelsAngle);
    AAxis->setLabelsFont(AModel.LabelsFont.ToQFont());
    AAxis->setLabelsColor(ToQColor(AModel.LabelsFont.Color));
}

// A value axis over the series; bars that start at their origin keep it in range.
void TChartView::AddValueAxis(TChartAxisIndex AIndex, Qt::Alignment AAlignment,
                              const QList<QAbstractSeries*>& ASeries, const TChartSeries* AOrigin) {
    const TChartAxis& model = fModel.Axes[AIndex];
    QAbstractAxis* axis = nullptr;
    // A base of 1 or less can't span a logarithmic scale, so such an axis falls back to a linear
    // one although the model still says logarithmic.
    if (model.Logarithmic && model.LogarithmicBase > 1) {
        auto* log = new QLogValueAxis();
        log->setBase(model.LogarithmicBase);
        axis = log;
    } else {
        axis = new QValueAxis();
    }
    // The axis has to be in the chart before a series can be attached to it; the series were added
    // earlier by AddSeries().
    chart()->addAxis(axis, AAlignment);
    for (QAbstractSeries* series : ASeries)
        series->attachAxis(axis);
    StyleAxis(axis, model);
    if (auto* value = qobject_cast<QValueAxis*>(axis))
        FitValueRange(value, AAlignment == Qt::AlignLeft, ASeries, AOrigin, model.Offset);
}

// Finds the lowest and highest value of the series and rounds the range outwards. The starting 0
// is only a placeholder: the first value taken replaces both ends, so series with values from 50
// to 60 don't get 0 into their range by accident.
void TChartView::FitValueRange(QValueAxis* AAxis, bool AVertical, const QList<QAbstractSeries*>& ASeries,
                               const TChartSeries* AOrigin, double AOffset) {
    double low = 0, high = 0;
    bool any = false;
    const auto take = [&](double AValue) {
        low = any ? qMin(low, AValue) : AValue;
        high = any ? qMax(high, AValue) : AValue;
        any = true;
    };
    for (QAbstractSeries* series : ASeries)
        Extent(series, AVertical, take);
    if (AOrigin && AOrigin->UseYOrigin) take(AOrigin->YOrigin);
    // Without any value the axis runs from 0 to 1. With a single value it would have no length at
    // all, so one is added on both sides: a lone 5 gives 4 to 6 before the rounding.
    if (!any) take(0), take(1);
    if (low == high) low -= 1, high += 1;
    AAxis->setRange(low, high);
    AAxis->applyNiceNumbers();
    // The offset comes after the rounding so that it moves the range by exactly the amount
    // scrolled. A rounded range of 0 to 100 with an offset of 2.5 becomes 2.5 to 102.5, where
    // rounding again would undo the shift.
    if (AOffset != 0) AAxis->setRange(AAxis->min() + AOffset, AAxis->max() + AOffset);
}

QBarCategoryAxis* TChartView::AddCategoryAxis(int ASide) {
    auto* base = new QBarCategoryAxis();
    base->append(UniqueCategories(fCategories[ASide]));
    chart()->addAxis(base, ASide == 0 ? Qt::AlignBottom : Qt::AlignLeft);
    fBars[ASide]->attachAxis(base);
    StyleAxis(base, fModel.Axes[ASide == 0 ? caBottom : caLeft]);
    // Has to follow StyleAxis(), which turns the labels on as the model says. Left on, Qt would
    // draw its own texts beside those of the view.
    base->setLabelsVisible(false);
    return base;
}

// Gives each series its pair of axes. Lines without upright bars get value axes left and bottom;
// beside upright bars their bottom axis is the bars' categories. Lying bars have their categories
// on the left and their values at the bottom, on an axis they share with the lines if those use
// one.
void TChartView::BuildAxes() {
    // The first bar series of each direction, whose options the shared bar series show.
    const TChartSeries* firstBars[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side)
        if (!fBarSeries[side].isEmpty()) firstBars[side] = &fModel.Series[fBarSeries[side].first()];
    QList<QAbstractSeries*> lines;
    // Bar series are filtered out because they appear once for each of their sets and get their
    // axes separately. Pies have no axes at all.
    for (QAbstractSeries* series : std::as_const(fQtSeries))
        if (series->type() != QAbstractSeries::SeriesTypePie && series != fBars[0] && series != fBars[1] &&
            !lines.contains(series))
            lines << series;
    QBarCategoryAxis* base[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side)
        if (fBars[side]) base[side] = AddCategoryAxis(side);
    // Lines beside vertical bars run along the bars' categories.
    QList<QAbstractSeries*> left = lines, bottom;
    if (fBars[0]) {
        left << fBars[0];
        for (QAbstractSeries* series : std::as_const(lines))
            series->attachAxis(base[0]);
    } else {
        bottom = lines;
    }
    if (fBars[1]) bottom << fBars[1];
    // Each value axis is told the first bar series whose values it shows, so that the origin of
    // those bars stays in range. An axis nobody would use is not made: with lying bars alone there
    // is no value axis on the left.
    if (!left.isEmpty()) AddValueAxis(caLeft, Qt::AlignLeft, left, firstBars[0]);
    if (!bottom.isEmpty()) AddValueAxis(caBottom, Qt::AlignBottom, bottom, firstBars[1]);
}

// The room around the plot: titles, the legend on its side, the categories' labels beside
// their axis and the 3D look's depth; the labels' room follows the plot's, measured twice.
void TChartView::LayOutFrame(const QSize& ARoom) {
    // Reserves room around the plot and notes in fFrame where things go. The label room depends on
    // the width of a category, which depends on the plot, which depends on the label room. So it
    // measures with what is known, lays out, measures again, and places the plot a second time
    // only if the label band changed.
    QChart* c = chart();
    fFrame = TFrame();
    const QSizeF legend = LegendSize();
    const QMarginsF titles = TitlesArea();
    qreal depth = 0;
    if (fModel.View3D)
        for (int i = 0; i < fModel.Series.size(); ++i)
            depth = qMax(depth, SeriesDepth(i));
    // The depth runs to the right and upwards, so its y is negative: a depth of 20 gives (16,
    // -12). PlacePlot() subtracts the y for that reason.
    fFrame.Depth = QPointF(depth * 0.8, -depth * 0.6);
    MeasureAlternatingLabels();
    // Only one direction gets a band for category labels; with both kinds of bars it is the
    // upright ones at the bottom.
    const int labelSide = fBars[0] ? 0 : fBars[1] ? 1 : -1;
    if (labelSide >= 0) MeasureLabels(CategoryRoom(ARoom, labelSide));
    PlacePlot(ARoom, legend, titles, labelSide);
    if (labelSide >= 0 && c->layout()) {
        c->layout()->activate();
        const int before = fFrame.LabelBand;
        MeasureLabels(CategoryRoom(ARoom, labelSide));
        if (fFrame.LabelBand != before) PlacePlot(ARoom, legend, titles, labelSide);
    }
}

// Value labels in two rows (or columns) are the view's: Qt Charts has one.
void TChartView::MeasureAlternatingLabels() {
    for (QAbstractAxis* axis : chart()->axes()) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        const int side = axis->orientation() == Qt::Horizontal ? 0 : 1;
        const TChartAxis& model = fModel.Axes[side == 0 ? caBottom : caLeft];
        // Category axes drop out here because they are no value axes. An axis whose labels are
        // switched off or which is hidden reserves no room either.
        if (!value || !model.LabelsAlternate || !model.Labels || !axis->isVisible()) continue;
        // With Qt's labels off, the chart no longer keeps room for them, so the band computed
        // below has to hold both rows. For a text height of 15 that is 15 * 2 + 6 = 36 at the
        // bottom; on the left the widest text counts twice, 30 giving 74.
        value->setLabelsVisible(false);
        fFrame.Alternating[side] = value;
        const QFontMetricsF metrics(model.LabelsFont.ToQFont());
        qreal widest = 0;
        for (const auto& label : ValueLabels(value))
            widest = qMax(widest, metrics.horizontalAdvance(label.second));
        fFrame.AlternatingBand[side] = int(std::ceil(side == 0 ? metrics.height() * 2 + 6 : widest * 2 + 14));
    }
}

// Adds up the margins from scratch on every call, so calling it twice does not add anything twice.
// Legend and titles take the outer edge, and the bands for the labels come between them and the
// plot.
void TChartView::PlacePlot(const QSize& ARoom, const QSizeF& ALegend, const QMarginsF& ATitles,
                           int ALabelSide) {
    QMarginsF margins(4, 4 + ATitles.top(), 4, 4 + ATitles.bottom());
    margins.setTop(margins.top() - fFrame.Depth.y());
    margins.setRight(margins.right() + fFrame.Depth.x());
    if (!ALegend.isEmpty()) {
        const QRectF area =
            QRectF(QPointF(0, 0), QSizeF(ARoom)).adjusted(4, 4 + ATitles.top(), -4, -4 - ATitles.bottom());
        PlaceLegend(area, ALegend, margins);
    }
    if (ALabelSide == 0) margins.setBottom(margins.bottom() + fFrame.LabelBand);
    if (ALabelSide == 1) margins.setLeft(margins.left() + fFrame.LabelBand);
    margins.setBottom(margins.bottom() + fFrame.AlternatingBand[0]);
    margins.setLeft(margins.left() + fFrame.AlternatingBand[1]);
    chart()->setMargins(margins.toMargins());
}

// Places the legend against its side of AArea and widens the margin there by its size and a gap of
// 8 pixels at the sides or 6 above and below. A legend of 90 pixels on the left adds 98. Any word
// but the three tested means the right side.
void TChartView::PlaceLegend(const QRectF& AArea, const QSizeF& ALegend, QMarginsF& AMargins) {
    const QString& where = fModel.Legend.Alignment;
    if (where == u"Left") {
        fFrame.Legend = QRectF(AArea.left(), AArea.center().y() - ALegend.height() / 2, ALegend.width(),
                               ALegend.height());
        AMargins.setLeft(AMargins.left() + ALegend.width() + 8);
    } else if (where == u"Top") {
        fFrame.Legend =
            QRectF(AArea.center().x() - ALegend.width() / 2, AArea.top(), ALegend.width(), ALegend.height());
        AMargins.setTop(AMargins.top() + ALegend.height() + 6);
    } else if (where == u"Bottom") {
        fFrame.Legend = QRectF(AArea.center().x() - ALegend.width() / 2, AArea.bottom() - ALegend.height(),
                               ALegend.width(), ALegend.height());
        AMargins.setBottom(AMargins.bottom() + ALegend.height() + 6);
    } else {
        fFrame.Legend = QRectF(AArea.right() - ALegend.width(), AArea.center().y() - ALegend.height() / 2,
                               ALegend.width(), ALegend.height());
        AMargins.setRight(AMargins.right() + ALegend.width() + 8);
    }
}

qreal TChartView::CategoryRoom(const QSize& ARoom, int ALabelSide) const {
    const int count = int(fCategories[ALabelSide].size());
    QRectF plot = chart()->plotArea();
    // Before the first layout the plot has no useful size, so it is estimated by taking the same
    // 100 and 80 pixels off the room as PlanPages() does. In a room of 400 by 300, 6 upright
    // categories get 300 / 6 = 50 pixels each.
    if (plot.width() < 10 || plot.height() < 10)
        plot = QRectF(60, 30, ARoom.width() - 100, ARoom.height() - 80);
    return count > 0 ? (ALabelSide == 0 ? plot.width() : plot.height()) / count : 0.0;
}

bool TChartView::ValueLabelsFit(const QValueAxis* AAxis, const QRectF& APlot) {
    const QFontMetricsF metrics(AAxis->labelsFont());
    const bool vertical = AAxis->orientation() == Qt::Vertical;
    const QList<std::pair<qreal, QString>> labels = ValueLabels(AAxis);
    // Labels stand at both ends, so there is one gap less than labels: 5 labels on 300 pixels have
    // 75 each, and the widest may take up to 63 beside the 12 kept free. The lower limit of 1
    // avoids dividing by zero with a single label.
    const qreal room = (vertical ? APlot.height() : APlot.width()) / qMax(1, int(labels.size()) - 1);
    if (vertical) return room >= metrics.height() * 2.2;
    qreal widest = 0;
    for (const auto& label : labels)
        widest = qMax(widest, metrics.horizontalAdvance(label.second));
    return room >= widest + 12;
}

// No more value labels than fit beside each other: Qt Charts shortens labels that lack room.
void TChartView::FitValueTicks() {
    // Runs after the layout, since it needs the final size of the plot. Only value axes are
    // thinned; category and logarithmic axes are skipped.
    QChart* c = chart();
    bool fewer = false;
    for (QAbstractAxis* axis : c->axes()) {
        auto* value = qobject_cast<QValueAxis*>(axis);
        if (!value) continue;
        const QRectF plot = c->plotArea();
        if (ValueLabelsFit(value, plot)) continue;
        // The most ticks that fit on nice numbers, else the two ends.
        const double low = value->min(), high = value->max();
        bool done = false;
        for (int ticks = value->tickCount() - 1; ticks >= 2 && !done; --ticks) {
            // Each try starts from the same range with one tick less. Rounding to nice numbers can
            // widen the range and change the number of ticks, so without the reset every try would
            // build on the widened result of the one before.
            value->setRange(low, high);
            value->setTickCount(ticks);
            value->applyNiceNumbers();
            done = ValueLabelsFit(value, plot);
        }
        // Not even two ticks on rounded numbers fit. The range goes back to what it was before the
        // tries and only its two ends are labelled.
        if (!done) {
            value->setRange(low, high);
            value->setTickCount(2);
        }
        fewer = true;
    }
    if (fewer && c->layout()) c->layout()->activate();
}

// The grid on the back wall in the 3D look; the axes over the series when not behind them.
void TChartView::ArrangeLayers() {
    for (QGraphicsItem* item : chart()->childItems()) {
        const qreal z = item->zValue();
        // Finds the items by their type and stacking value, 2 for the grid and 3 for the axes, as
        // Qt Charts arranges them inside. Both are raised by the same 2.5 and so keep their order,
        // at 4.5 and 5.5. A raised item no longer passes this test and is not raised twice.
        if (item->type() != QGraphicsItemGroup::Type || (z != 2 && z != 3)) continue;
        if (z == 2) item->setPos(fFrame.Depth);
        if (!fModel.AxisBehind) item->setZValue(z + 2.5);
    }
    for (QGraphicsItem* layer : std::as_const(fLayers))
        layer->update();
    viewport()->update();
}

void TChartView::paintEvent(QPaintEvent* AEvent) {
    // The scene is painted first, since the titles lie on top in the margins that PlacePlot() kept
    // free for them. They are no items of the scene, so everything that renders the scene
    // elsewhere has to call PaintTitles() as well.
    QChartView::paintEvent(AEvent);
    QPainter painter(viewport());
    PaintTitles(painter);
}

void TChartView::resizeEvent(QResizeEvent* AEvent) {
    QChartView::resizeEvent(AEvent);
    // The legend, the labels' room and the pages follow the size.
    Changed();
}

void TChartView::changeEvent(QEvent* AEvent) {
    QChartView::changeEvent(AEvent);
    // A theme switch draws the style colours again.
    if (AEvent->type() == QEvent::PaletteChange || AEvent->type() == QEvent::StyleChange) Changed();
}

namespace {

// The height of a title's lines; none while hidden or empty.
int TitleHeight(const TChartTitle& ATitle) {
    // Lines that are all empty count as no title, so a list of blank lines takes no room. The
    // layout and the painting both use this height, which keeps the room reserved and the room
    // painted in step.
    if (!ATitle.Visible || ATitle.Lines.join(QString()).isEmpty()) return 0;
    return int(QFontMetrics(ATitle.Font.ToQFont()).height() * ATitle.Lines.size()) + 4;
}

} // namespace

QMarginsF TChartView::TitlesArea() const {
    return QMarginsF(0, TitleHeight(fModel.Title) + TitleHeight(fModel.SubTitle), 0,
                     TitleHeight(fModel.Foot) + TitleHeight(fModel.SubFoot));
}

// Paints a title at the top or bottom edge of ARect and returns the height it used, 0 for a hidden
// or empty one. The caller cuts that off the rectangle, so the next title moves up into the place
// of one that is missing.
int TChartView::PaintTitle(QPainter& APainter, const TChartTitle& ATitle, const QRectF& ARect, bool ABottom) {
    const int height = TitleHeight(ATitle);
    if (height == 0) return 0;
    const QRectF box = ABottom ? QRectF(ARect.left(), ARect.bottom() - height, ARect.width(), height)
                               : QRectF(ARect.left(), ARect.top(), ARect.width(), height);
    if (!ATitle.Transparent && ATitle.Color != clNone) APainter.fillRect(box, ToQColor(ATitle.Color));
    APainter.setFont(ATitle.Font.ToQFont());
    APainter.setPen(ToQColor(ATitle.Font.Color));
    APainter.drawText(box, int(ToAlignment(ATitle.Alignment)) | Qt::AlignVCenter, ATitle.Lines.join(u'\n'));
    return height;
}

void TChartView::PaintTitles(QPainter& APainter) {
    // The title, sub-title, foot and sub-foot, over the chart's margins.
    const QRectF area = QRectF(viewport()->rect()).adjusted(4, 2, -4, -2);
    QRectF top = area;
    top.setTop(top.top() + PaintTitle(APainter, fModel.Title, top, false));
    PaintTitle(APainter, fModel.SubTitle, top, false);
    QRectF bottom = area;
    // The lower titles are stacked from the edge upwards, so the sub-foot comes first and the foot
    // is set on top of it.
    bottom.setBottom(bottom.bottom() - PaintTitle(APainter, fModel.SubFoot, bottom, true));
    PaintTitle(APainter, fModel.Foot, bottom, true);
}

void TChartView::mousePressEvent(QMouseEvent* AEvent) {
    // While panning is allowed the right button belongs to it, and QChartView sees neither this
    // press nor the release. It would otherwise zoom out on a right click when the rubber band is
    // on.
    if (AEvent->button() == Qt::RightButton && fModel.AllowPanning != u"None") {
        fPanning = true;
        fPanFrom = AEvent->position().toPoint();
        AEvent->accept();
        return;
    }
    QChartView::mousePressEvent(AEvent);
}

void TChartView::mouseMoveEvent(QMouseEvent* AEvent) {
    if (fPanning) {
        const QPoint now = AEvent->position().toPoint();
        const QPoint delta = now - fPanFrom;
        // The start moves along with the mouse, so each event scrolls only by the step since the
        // last one and the steps add up to the whole way.
        fPanFrom = now;
        const bool horizontal = fModel.AllowPanning == u"Horizontal" || fModel.AllowPanning == u"Both";
        const bool vertical = fModel.AllowPanning == u"Vertical" || fModel.AllowPanning == u"Both";
        // The plot follows the hand: 10 pixels to the right scroll by -10, while y goes in
        // unchanged because the chart counts upwards and the screen downwards. Nothing of this
        // reaches the model, so the next rebuild fits the axes to the values again.
        chart()->scroll(horizontal ? -delta.x() : 0, vertical ? delta.y() : 0);
        AEvent->accept();
        return;
    }
    QChartView::mouseMoveEvent(AEvent);
}

void TChartView::mouseReleaseEvent(QMouseEvent* AEvent) {
    // Only the button that started the panning ends it; other buttons released meanwhile go on to
    // the base class.
    if (fPanning && AEvent->button() == Qt::RightButton) {
        fPanning = false;
        AEvent->accept();
        return;
    }
    QChartView::mouseReleaseEvent(AEvent);
}

// Brings a view, shown or not, to the state it would have on screen: sized, built, laid out and
// rid of the old items. Whoever needs a picture, the page number or the number of pages calls it
// first, because all of them depend on the size.
void TChartView::Prepare() {
    Synchronize();
    const QSize size = width() > 0 && height() > 0 && testAttribute(Qt::WA_Resized) ? this->size() : QSize(400, 300);
    if (size != this->size()) resize(size);
    // A hidden view has its size without having heard of it, and the chart lays itself out when
    // its posted layout request comes; a picture wants both now.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        // The event is sent by hand and the mark removed afterwards, so that Qt does not deliver
        // the same resize once more when the view is shown. The viewport needs its own, because a
        // scroll area lays out its contents by the viewport's size.
        QResizeEvent resized(size, QSize());
        QCoreApplication::sendEvent(this, &resized);
        setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    if (viewport()->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(viewport()->size(), QSize());
        QCoreApplication::sendEvent(viewport(), &resized);
        viewport()->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    // Without a receiver this delivers the posted events of all objects in the thread, not just
    // the chart's. Handlers elsewhere in the application can therefore run in the middle of a call
    // to the view.
    QCoreApplication::sendPostedEvents();
    // The size heard of, the chart is built for it; the items of the axes it replaced, which Qt
    // Charts deletes later, leave the scene now.
    Synchronize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QGraphicsLayout* layout = chart()->layout()) layout->activate();
    QCoreApplication::sendPostedEvents();
}

QImage TChartView::Picture() {
    Prepare();
    QImage image(viewport()->size(), QImage::Format_ARGB32);
    // A new image holds undefined pixels, so it is filled before painting. A chart without a
    // colour fills it transparent, which the alpha channel of the format keeps.
    image.fill(ToQColor(fModel.Color));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QGraphicsView::render(&painter, QRectF(image.rect()), viewport()->rect());
    PaintTitles(painter);
    return image;
}

void TChartView::SaveToFile(const QString& APath) {
    // The ending alone chooses the way: "pdf" in any case gives a document with all pages on
    // landscape sheets, anything else a picture of the page shown.
    if (QFileInfo(APath).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0)
        return WritePdf(APath, QPageLayout::Landscape);
    GetImageGraphicClass(QFileInfo(APath).suffix());
    SaveImage(Picture(), APath);
}

void TChartView::WritePdf(const QString& APath, QPageLayout::Orientation AOrientation) {
    // Called for what it does to the view and not for the image, which is dropped: afterwards
    // size, pages and layout are current, and the page count below can be relied on.
    Picture();
    const int32_t shown = fPage;
    {
        QPdfWriter writer(APath);
        writer.setPageOrientation(AOrientation);
        writer.setResolution(96);
        writer.setCreator(QStringLiteral("Quorvane"));
        QPainter painter(&writer);
        // The painter is inactive when the file can't be opened. The page has not been changed yet
        // at this point, so the exception leaves the view as it was.
        if (!painter.isActive()) Fail(QStringLiteral("Cannot write %1").arg(APath));
        for (int32_t page = 1; page <= fPageCount; ++page) {
            if (page > 1) writer.newPage();
            // Each page is built as the real chart and then rendered. Setting the mark and calling
            // Synchronize() does it at once, where Changed() would wait for the event loop. The
            // deferred deletions follow so that the axes of the page before are not drawn on this
            // one.
            fPage = page;
            fDirty = true;
            Synchronize();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Drawn as the view shows it, scaled to the sheet.
            const QRect sheet = painter.viewport();
            // The larger scale that still fits both ways: a view of 400 by 300 on a sheet of 1000
            // by 700 is limited by the height and scaled by 700 / 300, about 2.33. The proportions
            // stay and the rest of the sheet remains empty.
            const QSizeF scaled = QSizeF(viewport()->size()).scaled(QSizeF(sheet.size()), Qt::KeepAspectRatio);
            const qreal scale = scaled.width() / qMax(1, viewport()->width());
            painter.save();
            painter.scale(scale, scale);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(QRectF(viewport()->rect()), ToQColor(fModel.Color));
            QGraphicsView::render(&painter, QRectF(viewport()->rect()), viewport()->rect());
            PaintTitles(painter);
            painter.restore();
        }
    }
    // Builds the page that was shown before once more. The check for the file waits until here
    // because the block above has ended and with it the writer, which completes the file when it
    // is destroyed.
    fPage = shown;
    fDirty = true;
    Synchronize();
    if (!QFileInfo::exists(APath)) Fail(QStringLiteral("Cannot write %1").arg(APath));
}

void TChartView::Print(QPageLayout::Orientation AOrientation, bool AOrientationGiven, int32_t AFirst, int32_t ALast,
                       bool APages) {
    // Nothing written where nothing could print.
    if (const QString missing = LpMissing(); !missing.isEmpty()) Fail(missing);
    // The temporary file is opened only to get a unique name that exists, and closed again so that
    // WritePdf() can write to it by that name. It is deleted when this object goes out of scope,
    // so the object has to live until LpPrint() has returned.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quorvane-chart-XXXXXX.pdf"));
    if (!file.open()) Fail(QStringLiteral("Cannot write the print file: %1").arg(file.errorString()));
    file.close();
    // Every page, one a sheet; lp picks the range asked for.
    WritePdf(file.fileName(), AOrientation);
    // The orientation is passed on only if the caller chose one; 3 is portrait and 4 landscape in
    // the printing standard's numbering. The page range goes in as text such as "2-4" and counts
    // sheets, which equal the chart's pages because WritePdf() puts one on each.
    QStringList arguments;
    if (AOrientationGiven)
        arguments << QStringLiteral("-o")
                  << QStringLiteral("orientation-requested=%1").arg(AOrientation == QPageLayout::Landscape ? 4 : 3);
    if (APages) arguments << QStringLiteral("-P") << QStringLiteral("%1-%2").arg(AFirst).arg(ALast);
    arguments << file.fileName();
    if (const QString failed = LpPrint(arguments); !failed.isEmpty()) Fail(failed);
}

// ---- the method tables ------------------------------------------------------------------------

TVariant TChartView::Call(const QString& AMethod, const TChartArgs& AArgs) {
    // Finds the method by its exact name, case included. Setters change the model and let
    // Changed() rebuild later, so several calls in a row cost one build. Names with a prefix go on
    // to the Call functions below with the prefix cut off, and a name nobody knows throws.
    const QString& m = AMethod;
    if (m == u"nextPage" || m == u"previousPage") {
        Prepare();
        // Stays within the first and last page, and at either end nothing changes and nothing is
        // rebuilt. Prepare() has to come before it, as points added since the last build can have
        // changed the number of pages.
        const int32_t page = qBound(1, fPage + (m == u"nextPage" ? 1 : -1), fPageCount);
        if (page != fPage) {
            fPage = page;
            Changed();
        }
        return {};
    }
    if (m == u"getPage" || m == u"getNumPages") {
        Prepare();
        return TVariant(m == u"getPage" ? fPage : fPageCount);
    }
    if (m == u"draw") {
        Prepare();
        repaint();
        return {};
    }
    if (m == u"print") {
        Print(QPageLayout::Portrait, false, 0, 0, false);
        return {};
    }
    if (m == u"printPortrait" || m == u"printLandscape") {
        Print(m == u"printPortrait" ? QPageLayout::Portrait : QPageLayout::Landscape, true, 0, 0, false);
        return {};
    }
    if (m == u"printPages") {
        const int32_t first = AArgs.Int(0, 1), last = AArgs.Int(1, 0);
        Print(QPageLayout::Portrait, false, first, last, true);
        return {};
    }
    if (m == u"saveToFile") {
        SaveToFile(AArgs.Text(0));
        return {};
    }
    if (m == u"getAxisVisible") return TVariant(fModel.AxisVisible);
    if (m == u"setAxisVisible") {
        fModel.AxisVisible = AArgs.Flag(0);
        Changed();
        return {};
    }
    if (m == u"getAxisBehind") return TVariant(fModel.AxisBehind);
    if (m == u"setAxisBehind") {
        fModel.AxisBehind = AArgs.Flag(0);
        Changed();
        return {};
    }
    if (m == u"getAllowPanning") return TVariant(fModel.AllowPanning);
    if (m == u"setAllowPanning") {
        // An unknown word leaves the setting as it is. No rebuild is needed, because the mouse
        // handlers read the word at the time of the event.
        const QString name = Canonical(SPanningNames, AArgs.Text(0));
        if (!name.isEmpty()) fModel.AllowPanning = name;
        return {};
    }
    const struct {
        const char16_t* Prefix;
        TChartTitle* Title;
    } titles[] = {{u"title.", &fModel.Title}, {u"subTitle.", &fModel.SubTitle}, {u"foot.", &fModel.Foot},
                  {u"subFoot.", &fModel.SubFoot}};
    for (const auto& title : titles)
        if (m.startsWith(title.Prefix)) return CallTitle(*title.Title, m.mid(QStringView(title.Prefix).size()), AArgs);
    if (m.startsWith(u"legend.")) return CallLegend(m.mid(7), AArgs);
    const struct {
        const char16_t* Prefix;
        TChartAxisIndex Axis;
    } axes[] = {{u"rightAxis.", caRight}, {u"leftAxis.", caLeft},   {u"topAxis.", caTop},
                {u"bottomAxis.", caBottom}, {u"depthAxis.", caDepth}, {u"depthTopAxis.", caDepthTop}};
    // All six axes keep their settings and can be read back, while BuildAxes() makes axes for the
    // left and the bottom one only.
    for (const auto& axis : axes)
        if (m.startsWith(axis.Prefix)) return CallAxis(fModel.Axes[axis.Axis], m.mid(QStringView(axis.Prefix).size()), AArgs);
    if (m == u"getView3D") return TVariant(fModel.View3D);
    if (m == u"setView3D") {
        fModel.View3D = AArgs.Flag(0);
        return {};
    }
    if (m == u"zoom.getAllow") return TVariant(fModel.AllowZoom);
    if (m == u"zoom.setAllow") {
        fModel.AllowZoom = AArgs.Flag(0);
        Changed();
        return {};
    }
    if (m == u"getColor") return ColorValue(fModel.Color);
    if (m == u"setColor") {
        fModel.Color = AArgs.Color(0);
        Changed();
        return {};
    }
    if (m == u"series.getCount") return TVariant(int32_t(fModel.Series.size()));
    const struct {
        const char16_t* Name;
        TSeriesKind Kind;
    } kinds[] = {{u"series.addPie", TSeriesKind::Pie},
                 {u"series.addLine", TSeriesKind::Line},
                 {u"series.addHorizontalLine", TSeriesKind::HorizontalLine},
                 {u"series.addFastLine", TSeriesKind::FastLine},
                 {u"series.addBar", TSeriesKind::Bar},
                 {u"series.addHorizontalBar", TSeriesKind::HorizontalBar},
                 {u"series.addArea", TSeriesKind::Area},
                 {u"series.addHorizontalArea", TSeriesKind::HorizontalArea},
                 {u"series.addPoint", TSeriesKind::Point}};
    for (const auto& kind : kinds)
        if (m == kind.Name) {
            // Starting values that depend on the kind: bars begin at their origin, and bars and
            // pies show their marks. The colour goes by the number of series already there, so the
            // eleventh takes the first of the ten colours again.
            TChartSeries series;
            series.Kind = kind.Kind;
            series.Color = RGBToColor(SSeriesPalette[fModel.Series.size() % std::size(SSeriesPalette)]);
            series.UseYOrigin = series.IsBarLike();
            series.Marks.Visible = kind.Kind == TSeriesKind::Pie || series.IsBarLike();
            fModel.Series.append(series);
            Changed();
            return {};
        }
    // Comes after "series.getCount" and the add methods on purpose: CallSeries() reads the first
    // argument as the index of a series, which those don't have.
    if (m.startsWith(u"series.")) return CallSeries(m.mid(7), AArgs);
    Fail(QStringLiteral("Unknown method: chart.") + m);
}

// Serves the title, the sub-title, the foot and the sub-foot alike. A getter returns straight
// away, and a setter falls through to Changed() at the end, so a new setter must not return early.
// The font methods report their change themselves.
TVariant TChartView::CallTitle(TChartTitle& ATitle, const QString& ARest, const TChartArgs& AArgs) {
    const QString& m = ARest;
    if (m == u"getVisible") return TVariant(ATitle.Visible);
    if (m == u"setVisible") {
        ATitle.Visible = AArgs.Flag(0);
    } else if (m == u"getText") {
        return TVariant(StringsToJSMultiline(ATitle.Lines));
    } else if (m == u"setText") {
        StringsFromJSMultiline(ATitle.Lines, AArgs.Text(0));
    } else if (m == u"getTextAlignment") {
        return TVariant::FromByte(ATitle.Alignment);
    } else if (m == u"setTextAlignment") {
        ATitle.Alignment = uint8_t(AArgs.Int(0));
    } else if (m == u"getColor") {
        return ColorValue(ATitle.Color);
    } else if (m == u"setColor") {
        ATitle.Color = AArgs.Color(0);
    } else if (m == u"getTransparent") {
        return TVariant(ATitle.Transparent);
    } else if (m == u"setTransparent") {
        ATitle.Transparent = AArgs.Flag(0);
    } else if (m.startsWith(u"font.")) {
        return CallFont(ATitle.Font, m.mid(5), AArgs, 0);
    } else {
        Fail(QStringLiteral("Unknown method: title.") + m);
    }
    Changed();
    return {};
}

TVariant TChartView::CallLegend(const QString& ARest, const TChartArgs& AArgs) {
    const QString& m = ARest;
    TChartLegend& legend = fModel.Legend;
    if (m == u"getVisible") return TVariant(legend.Visible);
    if (m == u"setVisible") {
        legend.Visible = AArgs.Flag(0);
    } else if (m == u"getLegendAlignment") {
        return TVariant(legend.Alignment);
    } else if (m == u"setLegendAlignment") {
        // Other words, or these in another case, leave the side unchanged without an error.
        // PlaceLegend() compares the stored word in just this spelling.
        const QString text = AArgs.Text(0);
        if (text == u"Left" || text == u"Right" || text == u"Top" || text == u"Bottom") legend.Alignment = text;
    } else if (m == u"getInverted") {
        return TVariant(legend.Inverted);
    } else if (m == u"setInverted") {
        legend.Inverted = AArgs.Flag(0);
    } else if (m == u"getText") {
        return TVariant(legend.Text);
    } else if (m == u"setText") {
        legend.Text = AArgs.Text(0);
    } else if (m == u"getTextAlignment") {
        return TVariant::FromByte(legend.TextAlignment);
    } else if (m == u"setTextAlignment") {
        legend.TextAlignment = uint8_t(AArgs.Int(0));
    } else if (m == u"getColor") {
        return ColorValue(legend.Color);
    } else if (m == u"setColor") {
        legend.Color = AArgs.Color(0);
    } else if (m.startsWith(u"font.")) {
        return CallFont(legend.Font, m.mid(5), AArgs, 0);
    } else if (m == u"title.getVisible") {
        return TVariant(legend.Title.Visible);
    } else if (m == u"title.SetVisible") {
        legend.Title.Visible = AArgs.Flag(0);
    } else if (m == u"title.getText") {
        return TVariant(StringsToJSMultiline(legend.Title.Lines));
    } else if (m == u"title.setText") {
        StringsFromJSMultiline(legend.Title.Lines, AArgs.Text(0));
    } else if (m == u"title.getTextAlignment") {
        return TVariant::FromByte(legend.Title.Alignment);
    } else if (m == u"title.SetTextAlignment") {
        legend.Title.Alignment = uint8_t(AArgs.Int(0));
    } else if (m == u"title.getTransparent") {
        return TVariant(legend.Title.Transparent);
    } else if (m == u"title.setTransparent") {
        legend.Title.Transparent = AArgs.Flag(0);
    } else if (m == u"title.getColor") {
        return ColorValue(legend.Title.Color);
    } else if (m == u"title.setColor") {
        legend.Title.Color = AArgs.Color(0);
    } else if (m.startsWith(u"title.font.")) {
        return CallFont(legend.Title.Font, m.mid(11), AArgs, 0);
    } else {
        Fail(QStringLiteral("Unknown method: Legend.") + m);
    }
    Changed();
    return {};
}

// The offset that "scroll" changes adds up, so 5 and then -2 leave 3. It is part of the model and
// survives a rebuild, unlike panning with the mouse.
TVariant TChartView::CallAxis(TChartAxis& AAxis, const QString& ARest, const TChartArgs& AArgs) {
    const QString& m = ARest;
    if (m == u"getVisible") return TVariant(AAxis.Visible);
    if (m == u"setVisible") {
        AAxis.Visible = AArgs.Flag(0);
    } else if (m == u"getLabels") {
        return TVariant(AAxis.Labels);
    } else if (m == u"setLabels") {
        AAxis.Labels = AArgs.Flag(0);
    } else if (m == u"getLabelsMultiLine") {
        return TVariant(AAxis.LabelsMultiLine);
    } else if (m == u"setLabelsMultiLine") {
        AAxis.LabelsMultiLine = AArgs.Flag(0);
    } else if (m == u"getLabelsAngle") {
        return TVariant(AAxis.LabelsAngle);
    } else if (m == u"setLabelsAngle") {
        AAxis.LabelsAngle = AArgs.Int(0);
    } else if (m == u"getLabelsAlternate") {
        return TVariant(AAxis.LabelsAlternate);
    } else if (m == u"setLabelsAlternate") {
        AAxis.LabelsAlternate = AArgs.Flag(0);
    } else if (m.startsWith(u"labelsFont.")) {
        return CallFont(AAxis.LabelsFont, m.mid(11), AArgs, 0);
    } else if (m == u"getLogarithmic") {
        return TVariant(AAxis.Logarithmic);
    } else if (m == u"setLogarithmic") {
        AAxis.Logarithmic = AArgs.Flag(0);
    } else if (m == u"getLogarithmicBase") {
        return TVariant(double(AAxis.LogarithmicBase));
    } else if (m == u"setLogarithmicBase") {
        AAxis.LogarithmicBase = AArgs.Int(0);
    } else if (m == u"scroll") {
        // The offset as the variant conversions read it: a text that is no number fails.
        AAxis.Offset += AArgs.At(0).AsDouble();
    } else {
        Fail(QStringLiteral("Unknown method: Axis.") + m);
    }
    Changed();
    return {};
}

// AValueIndex tells where the new value stands among the arguments: 0 for the fonts of titles,
// legend and axes, 1 for those of marks, whose first argument is the index of the series.
TVariant TChartView::CallFont(TChartFont& AFont, const QString& ARest, const TChartArgs& AArgs, int32_t AValueIndex) {
    const QString& m = ARest;
    if (m == u"getName") return TVariant(AFont.Name);
    if (m == u"setName") {
        AFont.Name = AArgs.Text(AValueIndex);
    } else if (m == u"getSize") {
        return TVariant(AFont.Size);
    } else if (m == u"setSize") {
        AFont.Size = AArgs.Int(AValueIndex);
    } else if (m == u"style.getBold") {
        return TVariant(AFont.Bold);
    } else if (m == u"style.setBold") {
        AFont.Bold = AArgs.Flag(AValueIndex);
    } else if (m == u"style.getItalic") {
        return TVariant(AFont.Italic);
    } else if (m == u"style.setItalic") {
        AFont.Italic = AArgs.Flag(AValueIndex);
    } else if (m == u"style.getUnderline") {
        return TVariant(AFont.Underline);
    } else if (m == u"style.setUnderline") {
        AFont.Underline = AArgs.Flag(AValueIndex);
    } else if (m == u"style.getStrikeOut") {
        return TVariant(AFont.StrikeOut);
    } else if (m == u"style.setStrikeOut") {
        AFont.StrikeOut = AArgs.Flag(AValueIndex);
    } else if (m == u"getColor") {
        return ColorValue(AFont.Color);
    } else if (m == u"setColor") {
        AFont.Color = AArgs.Color(AValueIndex);
    } else {
        Fail(QStringLiteral("Unknown method: Font.") + m);
    }
    Changed();
    return {};
}

TVariant TChartView::CallSeries(const QString& ARest, const TChartArgs& AArgs) {
    const int32_t index = AArgs.Int(0);
    // An index without a series gives an empty answer instead of an error, and does so before the
    // name is looked at, so even an unknown method passes silently here.
    if (index < 0 || index >= fModel.Series.size()) return {};
    TChartSeries& s = fModel.Series[index];
    const QString& m = ARest;
    // These flags guard the methods that only some kinds have. A method asked of the wrong kind,
    // such as the donut percentage of a bar, matches no branch and ends as an unknown method.
    const bool pie = s.Kind == TSeriesKind::Pie, bar = s.IsBarLike(), line = s.IsLineLike(), area = s.IsArea();
    if (m == u"clearValues") {
        s.Points.clear();
    } else if (m == u"addValue") {
        const TVariant& x = AArgs.At(1);
        // The arguments after the index are x, value, label and colour. An empty x is noted as
        // missing and not as 0, since such a point takes its index as position. The answer is the
        // index of the new point, so the third one added gives 2.
        TChartPoint point;
        point.Y = AArgs.Number(2);
        point.Label = AArgs.Text(3);
        point.Color = AArgs.Color(4, clDefault);
        point.HasX = !x.IsEmpty();
        if (point.HasX) point.X = V2Float(x, 0);
        s.Points.append(point);
        // A fast line that does not repaint at every point waits for the next drawing.
        if (s.Kind == TSeriesKind::FastLine && !s.AutoRepaint)
            fDirty = true;
        else
            Changed();
        return TVariant(int32_t(s.Points.size() - 1));
    } else if (m == u"deleteValue") {
        const int32_t at = AArgs.Int(1);
        // Unlike a wrong series index, a wrong point index throws, and it does so before anything
        // is removed.
        if (at < 0 || at >= s.Points.size())
            Fail(QStringLiteral("List index out of bounds (%1)").arg(at));
        s.Points.removeAt(at);
    } else if (m == u"getKind") {
        // A horizontal line answers "Line" like an upright one. Both kinds of area fall to the
        // default and give an empty answer.
        switch (s.Kind) {
        case TSeriesKind::Line:
        case TSeriesKind::HorizontalLine:
            return TVariant(QStringLiteral("Line"));
        case TSeriesKind::FastLine:
            return TVariant(QStringLiteral("FastLine"));
        case TSeriesKind::Pie:
            return TVariant(QStringLiteral("Pie"));
        case TSeriesKind::Bar:
            return TVariant(QStringLiteral("Bar"));
        case TSeriesKind::HorizontalBar:
            return TVariant(QStringLiteral("HorizontalBar"));
        case TSeriesKind::Point:
            return TVariant(QStringLiteral("Point"));
        default:
            return {};
        }
    } else if (m == u"getColor") {
        return ColorValue(s.Color);
    } else if (m == u"setColor") {
        s.Color = AArgs.Color(1);
    } else if (m == u"getColorEachPoint") {
        return TVariant(s.ColorEachPoint);
    } else if (m == u"setColorEachPoint") {
        s.ColorEachPoint = AArgs.Flag(1);
    } else if (s.Kind == TSeriesKind::FastLine && m == u"getAutoRepaint") {
        return TVariant(s.AutoRepaint);
    } else if (s.Kind == TSeriesKind::FastLine && m == u"setAutoRepaint") {
        s.AutoRepaint = AArgs.Flag(1);
    } else if (pie && m == u"getDonutPercent") {
        return TVariant(s.DonutPercent);
    } else if (pie && m == u"setDonutPercent") {
        s.DonutPercent = AArgs.Int(1);
    } else if (pie && m == u"getRotationAngle") {
        return TVariant(s.RotationAngle);
    } else if (pie && m == u"setRotationAngle") {
        s.RotationAngle = AArgs.Int(1);
    } else if (pie && m == u"getCircled") {
        return TVariant(s.Circled);
    } else if (pie && m == u"setCircled") {
        s.Circled = AArgs.Flag(1);
    } else if (bar && m == u"getMarksOnBar") {
        return TVariant(s.MarksOnBar);
    } else if (bar && m == u"setMarksOnBar") {
        s.MarksOnBar = AArgs.Flag(1);
    } else if (bar && m == u"getOffsetPercent") {
        return TVariant(s.OffsetPercent);
    } else if (bar && m == u"setOffsetPercent") {
        s.OffsetPercent = AArgs.Int(1);
    } else if ((bar || area) && m == u"getUseYOrigin") {
        return TVariant(s.UseYOrigin);
    } else if ((bar || area) && m == u"setUseYOrigin") {
        s.UseYOrigin = AArgs.Flag(1);
    } else if ((bar || area) && m == u"getYOrigin") {
        return TVariant(s.YOrigin);
    } else if ((bar || area) && m == u"setYOrigin") {
        s.YOrigin = AArgs.Int(1);
    } else if (bar && m == u"getMultiBar") {
        return TVariant(s.MultiBar);
    } else if (bar && m == u"setMultiBar") {
        const QString name = Canonical(SMultiBarNames, AArgs.Text(1));
        // Returns before the end, so an unknown word neither changes a series nor causes a
        // rebuild.
        if (name.isEmpty()) return {};
        // The bar series share one grouping.
        for (TChartSeries& other : fModel.Series)
            if (other.Kind == s.Kind) other.MultiBar = name;
    } else if (bar && m == u"getBarStyle") {
        const int32_t style = s.BarStyle;
        // Numbers outside the list and the unnamed 13 give an empty answer, which also keeps a
        // null pointer from being turned into a string.
        if (style < 0 || style >= int32_t(std::size(SBarStyleNames)) || !SBarStyleNames[style]) return {};
        return TVariant(QLatin1String(SBarStyleNames[style]));
    } else if (bar && m == u"setBarStyle") {
        const QString text = AArgs.Text(1);
        // An unknown name ends the loop without a match and leaves the style as it was. Some names
        // the getter can give, such as "Ellipse", are not among those accepted here.
        for (const auto& style : SBarStyleSetters)
            if (text.compare(QLatin1String(style.Name), Qt::CaseInsensitive) == 0) {
                s.BarStyle = style.Style;
                break;
            }
    } else if (line && m == u"getBrushStyle") {
        return TVariant(s.BrushStyle);
    } else if (line && m == u"setBrushStyle") {
        // The name is stored as the table spells it, "ddiagonal" not at all and "fdiagonal" as
        // "FDiagonal", since BrushStyleNamed() later compares the exact text.
        const QString text = AArgs.Text(1);
        for (const auto& style : SBrushStyles)
            if (text.compare(QLatin1String(style.Name), Qt::CaseInsensitive) == 0) s.BrushStyle = QLatin1String(style.Name);
    } else if (bar && m == u"getBarWidthPercent") {
        return TVariant(s.BarWidthPercent);
    } else if (bar && m == u"setBarWidthPercent") {
        s.BarWidthPercent = AArgs.Int(1);
    } else if (line && m == u"getStairs") {
        return TVariant(s.Stairs);
    } else if (line && m == u"setStairs") {
        s.Stairs = AArgs.Flag(1);
    } else if (line && m == u"getInvertedStairs") {
        return TVariant(s.InvertedStairs);
    } else if (line && m == u"setInvertedStairs") {
        s.InvertedStairs = AArgs.Flag(1);
    } else if (line && m == u"getAreaColor") {
        return ColorValue(s.AreaColor);
    } else if (line && m == u"setAreaColor") {
        s.AreaColor = AArgs.Color(1, EffectiveStyleColor(clDefault));
    } else if (m == u"getDepth") {
        return TVariant(s.Depth);
    } else if (m == u"setDepth") {
        s.Depth = AArgs.Int(1);
    } else if (m.startsWith(u"marks.")) {
        return CallMarks(s.Marks, m.mid(6), AArgs);
    } else {
        Fail(QStringLiteral("Unknown method: Series.") + m);
    }
    Changed();
    return {};
}

// Values start at argument 1, because argument 0 is the series index that CallSeries() has already
// used. Both "Multiline" and "MultiLine" are accepted in the names, for reading as well as for
// setting.
TVariant TChartView::CallMarks(TChartMarks& AMarks, const QString& ARest, const TChartArgs& AArgs) {
    const QString& m = ARest;
    if (m == u"getVisible") return TVariant(AMarks.Visible);
    if (m == u"setVisible") {
        AMarks.Visible = AArgs.Flag(1);
    } else if (m == u"getTransparent") {
        return TVariant(AMarks.Transparent);
    } else if (m == u"setTransparent") {
        AMarks.Transparent = AArgs.Flag(1);
    } else if (m == u"getMultiline" || m == u"getMultiLine") {
        return TVariant(AMarks.Multiline);
    } else if (m == u"setMultiline" || m == u"setMultiLine") {
        AMarks.Multiline = AArgs.Flag(1);
    } else if (m == u"getColor") {
        return ColorValue(AMarks.Color);
    } else if (m == u"setColor") {
        AMarks.Color = AArgs.Color(1);
    } else if (m == u"getBackColor") {
        return ColorValue(AMarks.BackColor);
    } else if (m == u"setBackColor") {
        AMarks.BackColor = AArgs.Color(1);
    } else if (m == u"getAngle") {
        return TVariant(AMarks.Angle);
    } else if (m == u"setAngle") {
        AMarks.Angle = AArgs.Int(1);
    } else if (m == u"getTextAlignment") {
        return TVariant::FromByte(AMarks.TextAlignment);
    } else if (m == u"setTextAlignment") {
        AMarks.TextAlignment = uint8_t(AArgs.Int(1));
    } else if (m.startsWith(u"font.")) {
        return CallFont(AMarks.Font, m.mid(5), AArgs, 1);
    } else {
        Fail(QStringLiteral("Unknown method: marks.") + m);
    }
    Changed();
    return {};
}

} // namespace QuorvaneCharts

// ---- the exports --------------------------------------------------------------------------------

// The view raises no events and follows the application's palette.
QV_HOST_VIEW_EXPORTS(QuorvaneCharts::TChartView, QuorvaneCharts::TChartArgs, "ChartView")
