// The DXF viewer of quorvane.viewer.cad: an ASCII or binary DXF drawing read with dxflib (a DWG
// drawing as the DXF that the drawing helper of CAD.Dwg writes of it) and
// drawn with QPainter (lines, polylines with their bulges, arcs, circles, ellipses, splines,
// hatches, dimensions, justified texts (MTEXT without its formatting codes) and block inserts,
// in their own or their layers' colours, line types and line widths; colour 7 is the text
// colour), zoomed in 10-point steps,
// fitted to the window and turned by any angle. A source that is not a DXF drawing shows the
// label of the viewers that have no drawing, and no operations. The library's CreateViewer makes
// this viewer for the types "dxf" and "dwg" and the label viewer for every other type. GUI thread
// only.
#pragma once

#include "desktop/plugins/viewers/cad/CAD.Common.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

// The drawing in drawing units (y up), blocks resolved: paths stroked or filled in their colours
// and texts at their alignment points. An invalid colour is the text colour.
struct TDxfDrawing {
    struct TShape {
        QPainterPath Path;
        QColor Colour;
        // The line type's dashes in drawing units, gaps negative, dots 0; empty for a solid line.
        std::vector<double> Dashes;
        // Millimetres on the screen; 0 for the thinnest line.
        double Width = 0;
        // Filled, not stroked (solid hatches, dimension arrows).
        bool Fill = false;
    };
    enum THAlign { haLeft, haCentre, haRight };
    enum TVAlign { vaBaseline, vaBottom, vaMiddle, vaTop };
    struct TText {
        QPointF At;
        double Height = 0;
        // Degrees, counter-clockwise.
        double Angle = 0;
        // Lines apart by LineSpacing times the height.
        QString Text;
        QColor Colour;
        THAlign HAlign = haLeft;
        TVAlign VAlign = vaBaseline;
        double LineSpacing = 5.0 / 3;
    };
    std::vector<TShape> Shapes;
    std::vector<TText> Texts;
    // What the shapes and texts cover; empty for an empty drawing.
    QRectF Extents;

    // None for a file that is not a DXF drawing (ASCII or binary) or a DWG drawing the helper reads.
    static std::optional<TDxfDrawing> Read(const QString& APath);
};

// The box of a text's lines in its own frame (at the origin, unturned, y up), as wide as its
// letters at six tenths of its height each.
QRectF DxfTextBox(const TDxfDrawing::TText& AText);

// A line type's dashes as a pen's dash pattern at the scale (pixels a drawing unit) for a pen of
// the width (pixels): dashes and gaps alternating, a dash first; empty for a solid line, and for
// a pattern too fine to show.
QList<qreal> DxfDashPattern(const std::vector<double>& ADashes, double AScale, double APenWidth);

// The pixels of a line width in millimetres on a screen of 96 dots an inch, at least 1.
double DxfPenWidth(double AMillimetres);

// The colour of a DXF colour number (1-255); invalid for 7, the text colour, and for numbers
// outside the table.
QColor DxfColour(int AIndex);

// The drawing's place in an area: its extents' centre in the area's centre, turned by the
// rotation (degrees, counter-clockwise), scaled by the zoom (percent: 100 is one pixel a unit).
QTransform DxfViewTransform(const QSizeF& AArea, const QRectF& AExtents, double AZoom, double ARotation);

// The zoom that fits the turned extents into the area inside a margin of 10 pixels.
double DxfFitZoom(const QSizeF& AArea, const QRectF& AExtents, double ARotation);

class TDxfCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TDxfCanvas(QWidget* AParent);
    void SetDrawing(const TDxfDrawing* ADrawing) { fDrawing = ADrawing; update(); }
    void SetView(double AZoom, double ARotation);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    const TDxfDrawing* fDrawing = nullptr;
    double fZoom = 100;
    double fRotation = 0;
};

class TAutoCADViewDxf : public TCADViewerPanel, public virtual IFileViewerControl {
    Q_OBJECT
    Q_PROPERTY(double Rotation READ GetRotation)
public:
    explicit TAutoCADViewDxf(QWidget* AParent);
    void SetUp();
    // This viewer needs no component.
    static bool IsValidViewer() { return true; }
    double GetRotation() const { return fRotation; }

    void* QueryInterface(const QUuid& AIID) noexcept override;
    // IFileViewer
    QString FilePath() noexcept override { return fFilePath; }
    void Open(const QString& APath) noexcept override;
    // IFileViewerControl
    uint32_t Operations() noexcept override;
    void SetZoom(double AValue) noexcept override;
    double Zoom() noexcept override { return fZoom; }
    void Rotate(double AAngle) noexcept override;
    void FitToWindow() noexcept override;
    void FitToHeight() noexcept override {}
    void FitToWidth() noexcept override {}
    void ZoomIn() noexcept override;
    void ZoomOut() noexcept override;
    uint8_t ZoomMode() noexcept override { return fvzmFitToWindow; }
    void SetZoomMode(uint8_t) noexcept override {}

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void UpdateView();

    QString fFilePath;
    std::optional<TDxfDrawing> fDrawing;
    bool fUnreadable = false;
    // Fitted to the window until a zoom is set.
    bool fFitted = true;
    double fZoom = 100;
    double fRotation = 0;
    TDxfCanvas* fCanvas = nullptr;
    QLabel* fLabel = nullptr;
};
