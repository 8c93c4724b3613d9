// The shapes of the DXF reader that are worked out rather than read: B-spline curves, the lines
// of a pattern hatch inside its boundary, and the lines, arrows and measurement of a dimension.
// Drawing units throughout (y up).
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <vector>

// A B-spline (NURBS when weights are given) of the degree over its control points, drawn as
// short segments. A knot vector that does not fit the points is replaced by the clamped uniform
// one; weights that do not fit are left out. Without control points the curve passes through the
// fit points (a Catmull-Rom curve); a closed curve ends where it began.
QPainterPath DxfSplinePath(int ADegree, const std::vector<QPointF>& AControl, std::vector<double> AKnots,
                           const std::vector<double>& AWeights, const std::vector<QPointF>& AFit, bool AClosed);

// The parallel lines of a hatch pattern inside the boundary's areas (even-odd), at the angle
// (degrees), the spacing apart and through the origin. A spacing that would need more than
// SDxfMaxHatchLines lines over the boundary is widened.
inline constexpr int SDxfMaxHatchLines = 2000;
QPainterPath DxfHatchLines(const QPainterPath& ABoundary, double AAngle, double ASpacing, const QPointF& AOrigin);

// A dimension's picture: its lines, its arrow heads (filled) and its measurement's text with
// where it goes and at what angle (degrees) unless the dimension gives its own.
struct TDxfDimensionShape {
    QPainterPath Lines;
    QPainterPath Arrows;
    // Drawing units, or degrees for an angle.
    double Measurement = 0;
    bool Angle = false;
    QPointF TextAt;
    double TextAngle = 0;
};

// A linear dimension between two extension points, its dimension line through the definition
// point at the angle (degrees) or, aligned, along the two points.
TDxfDimensionShape DxfLinearDimension(const QPointF& AExtension1, const QPointF& AExtension2,
                                      const QPointF& ALinePoint, double AAngle, bool AAligned, double AArrow);
// A radius (the centre to the point on the curve) or a diameter (one end of it to the other).
TDxfDimensionShape DxfRadialDimension(const QPointF& AFrom, const QPointF& ATo, bool ADiameter, double AArrow);

// An angle at the vertex between the rays through the two points, its arc through the arc point:
// the sweep from the first ray to the second (counter-clockwise) when the arc point lies in it,
// else the rest of the circle. Extension lines run out from the points to the arc.
TDxfDimensionShape DxfAngularDimension(const QPointF& AVertex, const QPointF& AFrom, const QPointF& ATo,
                                       const QPointF& AArc, double AArrow);
// The angle between two lines (each by two points) at their crossing, on the side of the arc
// point; lines that do not cross give no shape and a measurement of 0.
TDxfDimensionShape DxfTwoLineAngularDimension(const QPointF& ALine1From, const QPointF& ALine1To,
                                              const QPointF& ALine2From, const QPointF& ALine2To,
                                              const QPointF& AArc, double AArrow);
// An ordinate: the feature's x (or y) from the origin, its leader from the feature to the leader's
// end, the text beyond that end along the leader.
TDxfDimensionShape DxfOrdinateDimension(const QPointF& AOrigin, const QPointF& AFeature, const QPointF& ALeaderEnd,
                                        bool AXDatum, double AArrow);

// The text a dimension shows: its own with "<>" standing for the measurement, the measurement
// alone when it has none, nothing for a single blank; an angle's measurement ends with the degree
// sign.
QString DxfDimensionText(const QString& AOwn, double AMeasurement, const QString& APrefix, bool AAngle = false);
