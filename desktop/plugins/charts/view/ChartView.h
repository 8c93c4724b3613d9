// The chart library's one host view, "ChartView": a Qt Charts chart that an app fills and styles
// through named calls. Every setter keeps its value in the chart's own model (chart, titles,
// legend, axes, fonts, series, points and marks) and every getter answers from it; the Qt chart is
// built again from the model before it is next painted, saved or printed. Qt Charts lays out the
// axes and draws the lines, areas and points; the view paints the rest itself on layers in the
// chart's scene (ChartView.Paint.cpp): bars in their shapes, pies, the 3D look's offset faces and
// walls, the marks, the categories' labels, the legend and the titles. Bars along more categories
// than fit at SMinCategoryPixels each are spread over pages.
#pragma once

#include "desktop/plugins/charts/view/ChartViewUtils.h"

#include "desktop/ui/UI.PluginInterface.h"

#include <QChartView>
#include <QFont>
#include <QHash>
#include <QPageLayout>

#include <array>
#include <memory>

class QAbstractBarSeries;
class QAbstractSeries;
class QAbstractAxis;
class QBarCategoryAxis;
class QValueAxis;

namespace QuorvaneCharts {

struct TChartFont {
    QString Name = QStringLiteral("Segoe UI");
    int32_t Size = 10;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    // The style's text colour until a colour is set, so that texts stay readable in the dark style.
    TColor Color = clWindowText;
    QFont ToQFont() const;
};

// A title, sub-title, foot or sub-foot; also the legend's title.
struct TChartTitle {
    bool Visible = true;
    QStringList Lines;
    uint8_t Alignment = 2;
    TColor Color = clNone;
    bool Transparent = true;
    TChartFont Font;
};

struct TChartLegend {
    bool Visible = true;
    QString Alignment = QStringLiteral("Right");
    bool Inverted = false;
    QString Text;
    uint8_t TextAlignment = 0;
    TColor Color = clNone;
    TChartFont Font;
    TChartTitle Title;
};

struct TChartAxis {
    bool Visible = true, Labels = true, LabelsMultiLine = false, LabelsAlternate = false;
    int32_t LabelsAngle = 0;
    TChartFont LabelsFont;
    bool Logarithmic = false;
    int32_t LogarithmicBase = 10;
    double Offset = 0; // what "scroll" moved the axis by
};

struct TChartMarks {
    bool Visible = false, Transparent = false, Multiline = false;
    TColor Color = RGBToColor(0xFFFFE1), BackColor = RGBToColor(0xFFFFE1);
    int32_t Angle = 0;
    uint8_t TextAlignment = 2;
    TChartFont Font;
};

enum class TSeriesKind { Pie, Line, HorizontalLine, FastLine, Bar, HorizontalBar, Area, HorizontalArea, Point };

struct TChartPoint {
    bool HasX = false;
    double X = 0, Y = 0;
    QString Label;
    TColor Color = clDefault;
};

struct TChartSeries {
    TSeriesKind Kind;
    QList<TChartPoint> Points;
    TColor Color = clDefault;
    bool ColorEachPoint = false, AutoRepaint = true;
    int32_t DonutPercent = 0, RotationAngle = 0;
    bool Circled = false, MarksOnBar = false;
    int32_t OffsetPercent = 0;
    bool UseYOrigin = false;
    double YOrigin = 0;
    QString MultiBar = QStringLiteral("Side");
    int32_t BarStyle = 0;
    QString BrushStyle = QStringLiteral("Solid");
    int32_t BarWidthPercent = 70;
    bool Stairs = false, InvertedStairs = false;
    TColor AreaColor = clDefault;
    int32_t Depth = -1;
    TChartMarks Marks;
    // The point's colour: its own, else the series'.
    TColor PointColor(int AIndex) const;
    // The point's colour as drawn: its own, else the palette's in turn for a pie or a series of a
    // colour each point, else the series'.
    QColor DrawnColor(int AIndex) const;
    bool IsLineLike() const;
    bool IsBarLike() const { return Kind == TSeriesKind::Bar || Kind == TSeriesKind::HorizontalBar; }
    bool IsArea() const { return Kind == TSeriesKind::Area || Kind == TSeriesKind::HorizontalArea; }
};

// The colour as drawn: the style's colours from the palette of the time, none and transparent as
// transparent, the default colour as the automatic colour when one is given.
QColor ToQColor(TColor AColor, const QColor& AAutomatic = QColor());
// The automatic colour of the series or point at the position, in turn.
QColor PaletteColor(int AIndex);
// 0 left, 1 right, anything else centred.
Qt::Alignment ToAlignment(uint8_t AAlignment);

// The least room of one category along its axis; bars along more categories go onto pages.
inline constexpr int SMinCategoryPixels = 12;

enum TChartAxisIndex { caRight, caLeft, caTop, caBottom, caDepth, caDepthTop, caCount };

struct TChartModel {
    bool AxisVisible = true, AxisBehind = true, View3D = false, AllowZoom = false;
    QString AllowPanning = QStringLiteral("None");
    TColor Color = clNone;
    TChartTitle Title, SubTitle, Foot, SubFoot;
    TChartLegend Legend;
    std::array<TChartAxis, caCount> Axes;
    QList<TChartSeries> Series;
};

// The arguments of one call, read by position; a position beyond them fails the call with the
// method's name.
class TChartArgs {
public:
    TChartArgs(const QString& AMethod, const TVariant* AArguments, int32_t ACount)
        : fMethod(AMethod), fArguments(AArguments), fCount(AArguments ? ACount : 0) {}
    const TVariant& At(int32_t AIndex) const;
    int32_t Int(int32_t AIndex, int32_t ADefault = 0) const { return V2Int(At(AIndex), ADefault); }
    bool Flag(int32_t AIndex) const { return V2Bool(At(AIndex), false); }
    double Number(int32_t AIndex) const { return V2Float(At(AIndex), 0); }
    QString Text(int32_t AIndex) const { return V2Text(At(AIndex)); }
    TColor Color(int32_t AIndex, TColor ADefault = clBlack) const { return V2Color(At(AIndex), ADefault); }

private:
    QString fMethod;
    const TVariant* fArguments;
    int32_t fCount;
};

class TChartView : public QChartView {
public:
    explicit TChartView(QWidget* AParent);
    ~TChartView() override;

    // The named call; raises with the failure's text.
    TVariant Call(const QString& AMethod, const TChartArgs& AArgs);
    const TChartModel& Model() const { return fModel; }
    // Builds the Qt chart from the model now when it changed.
    void Synchronize();
    // Builds the chart for the view's size (400 × 300 while the view has none) and lays it out
    // now, also while hidden.
    void Prepare();
    // The chart as a picture of the view's size (400 × 300 while the view has no size).
    QImage Picture();
    // Writes the picture under the path in the format of its extension; a ".pdf" path gets every
    // page as a PDF page.
    void SaveToFile(const QString& APath);
    // Every page of the chart as one PDF page each.
    void WritePdf(const QString& APath, QPageLayout::Orientation AOrientation);
    // Prints through lp: the chart as a PDF of the temporary folder, handed to the default printer.
    void Print(QPageLayout::Orientation AOrientation, bool AOrientationGiven, int32_t AFirst, int32_t ALast,
               bool APages);
    // The Qt series of a model series; none before the chart was built.
    QAbstractSeries* QtSeries(int AIndex) const;
    // The page shown (from 1) and the number of pages.
    int32_t Page() const { return fPage; }
    int32_t PageCount() const { return fPageCount; }
    // The series' name in the legend.
    QString SeriesName(int AIndex) const;
    // The texts of the categories along the bars, as drawn (duplicates included).
    const QStringList& Categories(int ASide) const { return fCategories[ASide]; }
    // Where the legend is drawn, in the view's coordinates; empty without one.
    QRectF LegendRect() const { return fFrame.Legend; }
    // The categories' labels turned (by their angle, or upright when a word does not fit beside).
    bool LabelsRotated() const { return fFrame.LabelsRotated; }
    // A bar as drawn: its model series and point, its rectangle, and whether it grows along the
    // value axis's reverse (down, or to the left for horizontal bars).
    struct TBarShape {
        int Series = 0, Point = 0;
        QRectF Rect;
        bool Horizontal = false, Reversed = false;
    };
    // A pie as drawn: its rectangle, its thickness in the 3D look, and per slice the point, the
    // start and the span in degrees (anticlockwise from three o'clock; spans negative, clockwise).
    struct TPieShape {
        QRectF Rect;
        qreal Thickness = 0;
        struct TSlice {
            int Point;
            qreal Start, Span;
        };
        QList<TSlice> Slices;
    };
    QList<TBarShape> BarShapes(int ASide) const;
    TPieShape PieShape(int ASeries) const;
    // The legend's entries: the colour and the text of each, in the order drawn.
    QList<std::pair<QColor, QString>> LegendEntries() const;
    // The layers' painting, called by the layer items in the chart's scene.
    enum TLayer { lyWalls, lySeries, lyOver, lyMarks, lyCount };
    void PaintLayer(TLayer ALayer, QPainter& APainter);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void MakeLayers();
    // Where the categories' labels and the legend go, and the offset of the 3D look.
    struct TFrame {
        QRectF Legend;        // in the view's coordinates; empty without a legend
        int LabelBand = 0;    // the room of the categories' labels beside their axis
        // The value axes whose labels alternate, which the view draws (bottom, left), and the
        // room they take.
        QValueAxis* Alternating[2] = {nullptr, nullptr};
        int AlternatingBand[2] = {0, 0};
        bool LabelsRotated = false;
        QPointF Depth;        // the 3D look's offset of the back planes; none in 2D
    };
    void Changed();
    void PaintTitles(QPainter& APainter);
    // Draws the title at the top or the bottom of the rectangle; its height.
    static int PaintTitle(QPainter& APainter, const TChartTitle& ATitle, const QRectF& ARect, bool ABottom);
    void PaintLegend(QPainter& APainter);
    void PaintCategoryLabels(QPainter& APainter);
    void PaintAlternatingValues(QPainter& APainter);
    // The values and texts of an axis's labels, as Qt Charts would write them.
    static QList<std::pair<qreal, QString>> ValueLabels(const QValueAxis* AAxis);
    void PaintWalls(QPainter& APainter);
    void PaintBars(QPainter& APainter, int ASide);
    void PaintPie(QPainter& APainter, int ASeries);
    void PaintRibbons(QPainter& APainter);
    void PaintSegments(QPainter& APainter);
    void PaintMarks(QPainter& APainter);
    QSizeF LegendSize() const;
    // The lines of a category's label laid out for the room of one category.
    QStringList LabelLines(const QString& AText, const TChartAxis& AAxis, qreal ARoom) const;
    // The room the categories' labels take beside their axis, rotated when a word does not fit.
    void MeasureLabels(qreal ACategoryRoom);
    // The heights of the titles above and of the feet below the chart.
    QMarginsF TitlesArea() const;
    qreal SeriesDepth(int ASeries) const;
    // The page's points of a series: the first and the count.
    std::pair<int, int> PageRange(const TChartSeries& ASeries) const;
    // Builds the Qt chart from the model: pages, series, axes, the frame around the plot, the
    // value ticks and the layers, in that order.
    void Rebuild();
    // The chart emptied of series and axes, in the model's background.
    void ClearChart();
    // The bars' pages for the room; whether lines run along vertical bars' categories.
    bool PlanPages(const QSize& ARoom);
    void AddSeries(int AIndex, bool ALinesAlongBars);
    // The series' set in the shared bar series of its direction, made with the page's categories
    // for the first series of that direction.
    void AddBarSet(int AIndex);
    // The points a line series shows (those of the page beside vertical bars), recorded in fShown.
    QList<QPointF> LinePoints(int AIndex, bool AHorizontal, bool ALinesAlongBars);
    QAbstractSeries* MakeLineSeries(int AIndex, bool ALinesAlongBars);
    void BuildAxes();
    void StyleAxis(QAbstractAxis* AAxis, const TChartAxis& AModel) const;
    void AddValueAxis(TChartAxisIndex AIndex, Qt::Alignment AAlignment,
                      const QList<QAbstractSeries*>& ASeries, const TChartSeries* AOrigin);
    static void FitValueRange(QValueAxis* AAxis, bool AVertical, const QList<QAbstractSeries*>& ASeries,
                              const TChartSeries* AOrigin, double AOffset);
    QBarCategoryAxis* AddCategoryAxis(int ASide);
    void LayOutFrame(const QSize& ARoom);
    void MeasureAlternatingLabels();
    // The chart's margins for the titles, the legend, the labels' bands and the depth.
    void PlacePlot(const QSize& ARoom, const QSizeF& ALegend, const QMarginsF& ATitles, int ALabelSide);
    void PlaceLegend(const QRectF& AArea, const QSizeF& ALegend, QMarginsF& AMargins);
    // The room of one category along the labels' side.
    qreal CategoryRoom(const QSize& ARoom, int ALabelSide) const;
    static bool ValueLabelsFit(const QValueAxis* AAxis, const QRectF& APlot);
    void FitValueTicks();
    void ArrangeLayers();
    TVariant CallTitle(TChartTitle& ATitle, const QString& ARest, const TChartArgs& AArgs);
    TVariant CallLegend(const QString& ARest, const TChartArgs& AArgs);
    TVariant CallAxis(TChartAxis& AAxis, const QString& ARest, const TChartArgs& AArgs);
    TVariant CallFont(TChartFont& AFont, const QString& ARest, const TChartArgs& AArgs, int32_t AValueIndex);
    TVariant CallSeries(const QString& ARest, const TChartArgs& AArgs);
    TVariant CallMarks(TChartMarks& AMarks, const QString& ARest, const TChartArgs& AArgs);

    TChartModel fModel;
    bool fDirty = true, fScheduled = false;
    QList<QAbstractSeries*> fQtSeries;
    // The shared bar series of each direction (vertical, horizontal) and their model series.
    QAbstractBarSeries* fBars[2] = {nullptr, nullptr};
    QList<int> fBarSeries[2];
    QStringList fCategories[2];
    int32_t fPage = 1, fPageCount = 1, fPerPage = 0;
    TFrame fFrame;
    QList<class QGraphicsItem*> fLayers;
    // The model's points each Qt line series shows, by model series.
    QHash<int, QList<int>> fShown;
    QPoint fPanFrom;
    bool fPanning = false;
};

} // namespace QuorvaneCharts

// The library's exports (extern "C"; types of the plug-in header).
extern "C" {
uint64_t HostViewCreate(const QString& AName, QWidget* AParent) noexcept;
void HostViewDestroy(uint64_t AView) noexcept;
QWidget* HostViewHWND(uint64_t AView) noexcept;
void HostViewParent(uint64_t AView, QWidget* AParent) noexcept;
void HostViewResize(uint64_t AView, int32_t AWidth, int32_t AHeight) noexcept;
bool HostViewCall(TVariant& AResult, uint64_t AView, const QString& AMethod, const TVariant* AArguments,
                  int32_t ACount, QString& AError) noexcept;
void HostViewEvent(uint64_t AView, const QString& AEventName, THostViewEventCallback ACallback,
                   void* AData) noexcept;
void HostViewTheme(const QString& ATheme) noexcept;
}
